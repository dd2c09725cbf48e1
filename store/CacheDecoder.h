#pragma once
// Decodes the files of a capture cache on a few worker threads: a cache of a thousand
// captures is read at start-up, and decoding is nearly all of that time.

#include "Picture.h"

#include <QString>
#include <QStringList>

#include <vector>

// The pictures of folder/name for every name, in the same order (empty where decoding failed),
// as CScreenCapture::DecodeFile gives them. Returns when all are done.
std::vector<gd::codec::Picture> DecodeCaptureFiles(const QString& folder, const QStringList& names);

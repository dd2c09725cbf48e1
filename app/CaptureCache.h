#pragma once
// The capture cache folder as every part of the program uses it: the CaptureCache setting,
// with a relative folder taken from the user's home folder (never from the program folder,
// which is the working folder once the program runs).

#include <QString>

// The folder, cleaned; empty when the setting is empty or too long to be read. problem, when
// given, then says why when there is a reason to give ("the CaptureCache setting is longer
// than 259 characters"), else it is cleared.
QString CaptureCacheFolder(QString* problem = nullptr);

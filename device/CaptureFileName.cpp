/*
 * Writes the capture's bytes whole into a pending file in the target folder, finished and synced
 * when durable, and only then tries names for it. It tries strPath first, then numbered names
 * after it. It returns the first name that publishes; on any failure, errorText is set and the
 * result is empty.
 */
#include "CaptureFileName.h"

#include "FileWrites.h"

#include <QFileInfo>

#include <cerrno>

namespace gd::device {

QString StoreCaptureFile(const QString& strPath, QByteArrayView bytes, bool durable, QString& errorText)
{
    const qsizetype slash = strPath.lastIndexOf('/');
    const qsizetype dot = strPath.lastIndexOf('.');
    // The extension counts only when the last dot comes after the last slash: "a.b/c" gets
    // "a.b/c_2".
    const qsizetype cut = dot > slash ? dot : strPath.size();
    const QString stem = strPath.left(cut);
    const QString extension = strPath.mid(cut);
    const auto tooLong = [&errorText] {
        errorText = QStringLiteral("the path is longer than %1 characters").arg(kMaxCapturePathChars);
        return QString();
    };
    if (strPath.size() > kMaxCapturePathChars)
        return tooLong();

    gd::desktop::PendingFile file = gd::desktop::PendingFile::InFolder(QFileInfo(strPath).absolutePath(), 0644);
    if (!file.Write(bytes) || !file.Finish(durable)) {
        errorText = file.Error().Text();
        return {};
    }
    constexpr int kMaxTries = 10000;
    for (int n = 1; n <= kMaxTries; ++n) {
        // Example: "dir/GD_x.png" taken gives "dir/GD_x_2.png", then "_3".
        const QString candidate = n == 1 ? strPath : stem + '_' + QString::number(n) + extension;
        if (candidate.size() > kMaxCapturePathChars)
            return tooLong();
        // A name that is taken (by a file, a folder or a link, which is never followed) gives
        // EEXIST, and the next number is tried.
        const int error = file.PublishAt(candidate);
        if (error == 0)
            return candidate;
        // Any other error ends the search at once.
        if (error != EEXIST) {
            errorText = file.Error().Text();
            return {};
        }
    }
    errorText = QStringLiteral("every name is taken");
    return {};
}

} // namespace gd::device

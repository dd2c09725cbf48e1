#include "CaptureFileName.h"

#include "Folders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace gd::device {

QString ReserveCaptureFile(const QString& strPath, QString& errorText)
{
    const qsizetype slash = strPath.lastIndexOf('/');
    const qsizetype dot = strPath.lastIndexOf('.');
    const qsizetype cut = dot > slash ? dot : strPath.size();
    const QString stem = strPath.left(cut);
    const QString extension = strPath.mid(cut);

    constexpr int kMaxTries = 10000;
    for (int n = 1; n <= kMaxTries; ++n) {
        const QString candidate = n == 1 ? strPath : stem + '_' + QString::number(n) + extension;
        if (candidate.size() > kMaxCapturePathChars) {
            errorText = QStringLiteral("the path is longer than %1 characters").arg(kMaxCapturePathChars);
            return {};
        }
        const int fd = gd::desktop::OpenNoFollow(candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) {
            errorText = QString::fromLocal8Bit(std::strerror(errno));
            return {};
        }
    }
    errorText = QStringLiteral("every name is taken");
    return {};
}

} // namespace gd::device

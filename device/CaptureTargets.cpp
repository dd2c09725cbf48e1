#include "CaptureTargets.h"

#include "FileWrites.h"
#include "LogStream.h"
#include "RegistrySettings.h"
#include "ScreenCapture.h"
#include "UIResourceIds.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace gd::device {
namespace {

// The save format whose extension (with its dot, from the language library) is `extension`,
// without regard to case; -1 for none.
int FormatIndexOf(const QString& extension)
{
    for (int index = 0; index < CScreenCapture::kFormatCount; ++index)
        if (CScreenCapture::FormatExtension(index).compare(extension, Qt::CaseInsensitive) == 0)
            return index;
    return -1;
}

// ".bmp, .png, .gif, .jpg, .jpeg" (with dots) or "bmp, png, ..." (without).
QString WrittenExtensions(bool withDots)
{
    QStringList list;
    for (int index = 0; index < CScreenCapture::kFormatCount; ++index)
        list << CScreenCapture::FormatExtension(index).mid(withDots ? 0 : 1);
    return list.join(QLatin1String(", "));
}

// The picture format (FormatCode) of a save-format index; .jpg and .jpeg are both JPEG.
int FormatCodeOf(int index)
{
    return CScreenCapture::FormatFromName(CScreenCapture::FormatExtension(index));
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

QString CaptureTargets::FileFor(int number, int count) const
{
    if (count <= 1)
        return output;
    const QFileInfo file(output);
    return file.path() + '/' + file.completeBaseName() + '-' + QString::number(number) + '.' + file.suffix();
}

bool ResolveCaptureTargets(const CCaptureOptions& options, CaptureTargets& targets, CCommandLineMessage& error)
{
    targets = CaptureTargets();
    if (!options.m_strFormat.isEmpty()) {
        targets.formatIndex = FormatIndexOf('.' + options.m_strFormat);
        if (targets.formatIndex < 0) {
            error = { ids::IDS_CMD_ERR_FORMAT, { options.m_strFormat, WrittenExtensions(false) } };
            return false;
        }
    }
    targets.output = options.m_strOutput;
    if (targets.InCaptureCache() || targets.ToStandardOutput())
        return true;

    const QString suffix = QFileInfo(targets.output).suffix();
    if (suffix.isEmpty()) {
        const int index = targets.formatIndex >= 0 ? targets.formatIndex : theSettings.GetInt(SettingId::FormatIndex);
        if (targets.output.endsWith('.'))
            targets.output.chop(1);
        targets.output += CScreenCapture::FormatExtension(index);
        return true;
    }
    const int named = FormatIndexOf('.' + suffix);
    if (named < 0) {
        error = { ids::IDS_CMD_ERR_EXTENSION, { targets.output, WrittenExtensions(true) } };
        return false;
    }
    if (targets.formatIndex >= 0 && FormatCodeOf(targets.formatIndex) != FormatCodeOf(named)) {
        error = { ids::IDS_CMD_ERR_FORMAT_MISMATCH, { options.m_strFormat, targets.output } };
        return false;
    }
    targets.formatIndex = named;
    return true;
}

bool DeliverCapture(const QString& cacheFile, const QString& target)
{
    QFile source(cacheFile);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = source.readAll();
    source.close();
    if (target == QLatin1String("-")) {
        std::fflush(stdout);
        if (!WriteAll(STDOUT_FILENO, bytes))
            return false;
    } else {
        // Checked through to the close (QSaveFile's commit can report a failed last flush as
        // success); on failure the capture stays in the cache and nothing is under target.
        const gd::desktop::FileError error = gd::desktop::WriteFileReplacing(target, bytes, 0666, true);
        if (error.Failed()) {
            LogAt(1) << "Failed to write " << target << ": " << error.Text();
            return false;
        }
    }
    return QFile::remove(cacheFile);
}

} // namespace gd::device

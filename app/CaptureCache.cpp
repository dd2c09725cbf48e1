#include "CaptureCache.h"

#include "RegistrySettings.h"

#include <QDir>

QString CaptureCacheFolder(QString* problem)
{
    const QString setting = theSettings.GetString(SettingId::CaptureCache);
    if (problem)
        problem->clear();
    if (setting.isEmpty()) {
        // A value too long to read is not a missing one: the user's folder is there, and it
        // must neither be replaced nor silently ignored.
        if (problem && theSettings.IsStoredTextTooLong(SettingId::CaptureCache))
            *problem = QStringLiteral("the CaptureCache setting is longer than %1 characters")
                           .arg(CRegistrySettings::kMaxTextLength);
        return {};
    }
    return QDir::cleanPath(QDir::isRelativePath(setting) ? QDir::homePath() + '/' + setting : setting);
}

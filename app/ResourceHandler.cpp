#include "ResourceHandler.h"

#include "Folders.h"
#include "GlimmerdriftApp.h"
#include "LanguageResources.h"
#include "LogStream.h"
#include "RegistrySettings.h"
#include "StringTable.h"

#include <QFile>
#include <QFileInfo>
#include <QResource>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

namespace {

// Handles look like the load addresses libraries used to get, and differ from load to load,
// so two loads in one log can be told apart.
std::int64_t NextModuleHandle()
{
    static std::atomic<std::int64_t> next { 0x10000000 };
    return next.fetch_add(0x10000);
}

// Handlers that hold a registered library. Qt's own list of registered resources is a static
// that dies at exit before a handler owned by a static object (the application) does, so the
// libraries still registered then are released by an exit handler that runs before Qt's.
std::mutex g_loadedMutex;
std::set<CResourceHandler*> g_loadedHandlers;

void ReleaseAllAtExit()
{
    std::set<CResourceHandler*> handlers;
    {
        const std::lock_guard lock(g_loadedMutex);
        handlers.swap(g_loadedHandlers);
    }
    for (CResourceHandler* handler : handlers)
        handler->Release();
}

void TrackLoaded(CResourceHandler* handler, bool loaded)
{
    // Registered after the first library, hence after Qt's list exists, hence run before it dies.
    static const bool exitHandlerInstalled = (std::atexit(ReleaseAllAtExit), true);
    (void)exitHandlerInstalled;
    const std::lock_guard lock(g_loadedMutex);
    if (loaded)
        g_loadedHandlers.insert(handler);
    else
        g_loadedHandlers.erase(handler);
}

} // namespace

CResourceHandler::CResourceHandler(const QString& defaultPrefix)
    : m_strDefaultPrefix(defaultPrefix)
{
}

CResourceHandler::~CResourceHandler()
{
    Release();
}

int CResourceHandler::LoadResourceDllForLanguage(const QString& code)
{
    return LoadResourceDllFromPath(BuildResourceDllPath(code));
}

QString CResourceHandler::BuildResourceDllPath(const QString& code) const
{
    QString folder = theSettings.GetString(SettingId::ResorceDLLPath);
    QString prefix = theSettings.GetString(SettingId::ResouceDLLPrefix);
    if (prefix.isEmpty())
        prefix = m_strDefaultPrefix;
    if (folder == ".")
        folder = CGlimmerdriftApp::GetAppDirectory() + '/';
    else if (!folder.isEmpty())
        folder += '/';
    return folder + prefix + code + ".rcc";
}

QString CResourceHandler::BuildHelpFilePath(const QString& code) const
{
    QString folder = theSettings.GetString(SettingId::HelpFilePath);
    QString prefix = theSettings.GetString(SettingId::HelpFilePrefix);
    if (prefix.isEmpty())
        prefix = m_strDefaultPrefix;
    if (!folder.isEmpty())
        folder += '/';
    return folder + prefix + code + ".chm";
}

int CResourceHandler::LoadResourceDllFromPath(const QString& path)
{
    Release();

    // Registered under its full name, so a later change of the current folder cannot keep the
    // library from being released.
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    int error = gd::desktop::CheckReadable(path);
    if (error == 0 && !QResource::registerResource(fullPath, kResourceRoot))
        error = ENOEXEC; // there is a file, but it is no resource file
    const std::int64_t handle = error == 0 ? NextModuleHandle() : 0;

    LogAt(3) << "CResourceHandler::LoadResourceDllFromPath(): load resource DLL:\npath: " << path
             << " result: " << handle;

    if (error != 0) {
        LogAt(0) << "Failed not load resource DLL: " << path << "error code: " << static_cast<std::uint32_t>(error);
        return error;
    }
    m_bLoaded = true;
    TrackLoaded(this, true);
    m_hModule = handle;
    m_strLoadedPath = path;
    m_strRegisteredPath = fullPath;
    auto table = std::make_shared<const std::map<std::uint32_t, QString>>(
        ParseStringTable(LoadResourceData(ResourceKind::StringTable, 0).value_or(QByteArray())));
    SetStringSource([table](std::uint32_t id) {
        const auto it = table->find(id);
        return it == table->end() ? QString() : it->second;
    });
    return 0;
}

void CResourceHandler::Release()
{
    if (!m_bLoaded)
        return;
    SetStringSource({});
    QResource::unregisterResource(m_strRegisteredPath, kResourceRoot);
    m_bLoaded = false;
    TrackLoaded(this, false);
    m_hModule = 0;
    m_strLoadedPath.clear();
    m_strRegisteredPath.clear();
}

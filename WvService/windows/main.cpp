// The service program on Windows: the own-process service "WvPkService" under the service
// control manager.
#include "WindowsSeams.h"

#include <Portable/GamingMouseService.h>
#include <Portable/ServiceLog.h>
#include <Portable/UninstallCleanup.h>

#include <Common/Platform/Folders.h>
#include <Common/Platform/ProcessTable.h>
#include <Common/Platform/Sessions.h>
#include <Common/Platform/WinUtil.h>

#include <objbase.h>
#include <wtsapi32.h>

#include <cwchar>
#include <memory>

namespace
{
using namespace zov;

wchar_t serviceName[256] = L"WvPkService";

struct ServiceProcess
{
    service::ScmStatusSink status;
    service::WindowsDesktop desktop;
    service::SessionBgLauncher launcher{desktop};
    service::EventSignaller signaller;
    service::AccountCleanup cleanup;
    std::unique_ptr<service::GamingMouseService> service;
};

ServiceProcess* theProcess = nullptr;

DWORD WINAPI serviceControlHandler (DWORD control, DWORD eventType, LPVOID eventData, LPVOID)
{
    if (theProcess == nullptr || theProcess->service == nullptr)
        return NO_ERROR;
    platform::SessionId session = platform::kNoSession;
    if (control == SERVICE_CONTROL_SESSIONCHANGE && eventData != nullptr)
        session = (platform::SessionId) static_cast<WTSSESSION_NOTIFICATION*> (eventData)->dwSessionId;
    theProcess->service->Control (control, eventType, session);
    return NO_ERROR;
}

void WINAPI serviceMain (DWORD, LPWSTR*)
{
    auto handle = ::RegisterServiceCtrlHandlerExW (serviceName, serviceControlHandler, nullptr);
    theProcess->status.SetHandle (handle);
    service::RestrictUserDefinedControls (serviceName);
    service::SetServiceThreadName ("service main");
    theProcess->service->OnStart();
}

void runServiceDispatcher()
{
    SERVICE_TABLE_ENTRYW table[] = {{serviceName, serviceMain}, {nullptr, nullptr}};
    ::StartServiceCtrlDispatcherW (table);
}

// "Sarvik" in the service account's temporary folder, made private; the log goes there only
// when it is a real folder nobody else can write to (a user may have made it first, in a
// temporary folder users can write to). The folder is held open for the service's life, so it
// cannot be swapped for a junction before or after the log opens.
HANDLE heldLogFolder = INVALID_HANDLE_VALUE;

std::string LogFolder()
{
    wchar_t temp[MAX_PATH + 1] = {};
    if (::GetTempPathW (MAX_PATH + 1, temp) == 0)
        return {};
    auto folder = platform::JoinPath (platform::win::Narrow (temp), "Sarvik");
    platform::CreateSecuredDirectory (folder, platform::DirectoryAccess::Private);
    heldLogFolder = platform::win::OpenPrivateFolder (folder);
    return heldLogFolder != INVALID_HANDLE_VALUE ? folder : std::string();
}
} // namespace

int wmain (int argc, wchar_t** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::wcscmp (argv[i], L"--install") == 0 || std::wcscmp (argv[i], L"--uninstall") == 0)
            return 0;

    const auto folder = LogFolder();
    if (!folder.empty())
        service::initServiceLog (platform::JoinPath (folder, "WvService.log"), "WvService");
    else
        ::OutputDebugStringW (L"WvService: the log folder is not private; no log file\n");
    SERVICE_LOG_INFO ("WvService started");
    service::SetDebugOutput ([] (const std::string& text)
                             { ::OutputDebugStringW (platform::win::Widen (text).c_str()); });
    ::CoInitializeEx (nullptr, COINIT_MULTITHREADED);

    auto process = std::make_unique<ServiceProcess>();
    process->service = std::make_unique<service::GamingMouseService> (
        service::ServiceDependencies{process->status, platform::GetSessions(), platform::GetProcessTable(),
                                     process->launcher, process->signaller, process->cleanup});
    theProcess = process.get();
    runServiceDispatcher();
    theProcess = nullptr;
    process.reset();

    ::CoUninitialize();
    SERVICE_LOG_INFO ("WvService ends");
    service::shutdownServiceLog();
    if (heldLogFolder != INVALID_HANDLE_VALUE)
        ::CloseHandle (heldLogFolder);
    return 0;
}

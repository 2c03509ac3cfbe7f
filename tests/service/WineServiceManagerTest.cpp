// The Windows service program under a real service manager (Wine's when this build runs under
// Wine): registered, started, sent user-defined codes, stopped and removed again.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

namespace
{
const wchar_t* const kName = L"WvPkService";

// Under Wine, drive Z: shows the Unix root, so "/a/b" becomes "Z:\a\b\WvService.exe"; an unset or
// empty variable gives an empty path.
std::wstring ServiceProgramPath()
{
    const char* folder = std::getenv ("QZ_PROGRAM_DIR");
    if (folder == nullptr || folder[0] == 0)
        return {};
    std::wstring path = L"Z:";
    for (const char* c = folder; *c != 0; ++c)
        path += *c == '/' ? L'\\' : (wchar_t) (unsigned char) *c;
    return path + L"\\WvService.exe";
}

// Closes the service-manager handle when it leaves scope, including on the ASSERT returns.
struct Handle
{
    SC_HANDLE h = nullptr;
    ~Handle()
    {
        if (h != nullptr)
            ::CloseServiceHandle (h);
    }
};

// Polls every 50 ms and returns the first state that matches, or the state at the limit; with
// 10000 that is at most 201 queries. Returns 0 if a query fails.
DWORD StateAfter (SC_HANDLE service, DWORD wanted, int timeoutMs)
{
    SERVICE_STATUS status{};
    for (int waited = 0;; waited += 50)
    {
        if (!::QueryServiceStatus (service, &status))
            return 0;
        if (status.dwCurrentState == wanted || waited >= timeoutMs)
            return status.dwCurrentState;
        ::Sleep (50);
    }
}
} // namespace

TEST (WineServiceManager, RunsTheServiceAndDeliversItsCodesAndStop)
{
    const auto program = ServiceProgramPath();
    ASSERT_FALSE (program.empty()) << "QZ_PROGRAM_DIR names the folder of WvService.exe";
    Handle manager{::OpenSCManagerW (nullptr, nullptr, SC_MANAGER_ALL_ACCESS)};
    if (manager.h == nullptr)
        GTEST_SKIP() << "no service manager here (error " << ::GetLastError() << ")";

    // A registration left by an earlier, interrupted run goes first.
    if (Handle old{::OpenServiceW (manager.h, kName, SERVICE_ALL_ACCESS)}; old.h != nullptr)
    {
        SERVICE_STATUS status{};
        ::ControlService (old.h, SERVICE_CONTROL_STOP, &status);
        StateAfter (old.h, SERVICE_STOPPED, 10000);
        ::DeleteService (old.h);
    }
    const std::wstring command = L"\"" + program + L"\"";
    // The path is quoted so a folder with spaces still names one program; the service starts only
    // on demand and runs alone in its own process.
    Handle service{::CreateServiceW (manager.h, kName, kName, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                     SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr,
                                     nullptr, nullptr, nullptr)};
    ASSERT_NE (service.h, nullptr) << "CreateService error " << ::GetLastError();

    EXPECT_TRUE (::StartServiceW (service.h, 0, nullptr)) << "StartService error " << ::GetLastError();
    EXPECT_EQ (StateAfter (service.h, SERVICE_RUNNING, 20000), (DWORD) SERVICE_RUNNING);

    struct Code
    {
        DWORD control;
        DWORD state; // what the service reports afterwards
    };
    // 150 and 202 are user-defined codes, after which the service still reports Running; the stop
    // must end in Stopped within 10 s.
    for (const auto& c :
         {Code{150, SERVICE_RUNNING}, Code{202, SERVICE_RUNNING}, Code{SERVICE_CONTROL_STOP, SERVICE_STOPPED}})
    {
        SCOPED_TRACE (c.control);
        SERVICE_STATUS status{};
        EXPECT_TRUE (::ControlService (service.h, c.control, &status)) << "ControlService error " << ::GetLastError();
        EXPECT_EQ (StateAfter (service.h, c.state, 10000), c.state);
    }
    EXPECT_TRUE (::DeleteService (service.h)) << "DeleteService error " << ::GetLastError();
}

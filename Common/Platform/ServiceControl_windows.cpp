// The service control manager. Every handle opened is closed on every path; a failed status
// query reads as "not running".
#include "ServiceControl.h"

#include "WinUtil.h"

#include <windows.h>

namespace zov::platform
{
namespace
{
// Each method opens the manager and the service through With, asking only for the rights its own
// call needs.
class ScmServiceControl final : public ServiceControl
{
public:
    bool IsInstalled (const std::string& name) override
    {
        return With (name, SC_MANAGER_CONNECT, SERVICE_QUERY_CONFIG, [] (SC_HANDLE) { return true; });
    }

    servicewire::State QueryState (const std::string& name) override
    {
        // Stays Unknown when the manager or the service cannot be opened. dwCurrentState uses the
        // same numbers as servicewire::State, so SERVICE_RUNNING (4) maps to Running.
        servicewire::State state = servicewire::State::Unknown;
        With (name, SC_MANAGER_CONNECT, SERVICE_QUERY_STATUS,
              [&] (SC_HANDLE service)
              {
                  SERVICE_STATUS status{};
                  ::QueryServiceStatus (service, &status);
                  state = static_cast<servicewire::State> (status.dwCurrentState);
                  return true;
              });
        return state;
    }

    bool Start (const std::string& name) override
    {
        // StartServiceW is called without arguments; it fails, and so returns false, when the
        // service is already running.
        return With (name, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE, SERVICE_START | SERVICE_QUERY_STATUS,
                     [] (SC_HANDLE service) { return ::StartServiceW (service, 0, nullptr) != 0; });
    }

    bool SetStartType (const std::string& name, ServiceStartType type) override
    {
        return With (name, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE, SERVICE_QUERY_STATUS | SERVICE_CHANGE_CONFIG,
                     [type] (SC_HANDLE service)
                     {
                         // Only the start type changes: SERVICE_NO_CHANGE and the nulls leave the
                         // service type, error control, path and account as they are.
                         // ServiceStartType's values 2, 3 and 4 are SERVICE_AUTO_START,
                         // SERVICE_DEMAND_START and SERVICE_DISABLED.
                         return ::ChangeServiceConfigW (service, SERVICE_NO_CHANGE, (DWORD) type, SERVICE_NO_CHANGE,
                                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                        nullptr) != 0;
                     });
    }

    bool SendControl (const std::string& name, std::uint32_t code) override
    {
        // Codes outside the user-defined range 128..255 are refused before the manager is opened.
        if (code < 128 || code > 255)
            return false;
        return With (name, SC_MANAGER_CONNECT, SERVICE_USER_DEFINED_CONTROL | SERVICE_QUERY_STATUS,
                     [code] (SC_HANDLE service)
                     {
                         SERVICE_STATUS status{};
                         return ::ControlService (service, code, &status) != 0;
                     });
    }

private:
    // Returns false when either open fails, and the callback's result otherwise; the service
    // handle is closed before the manager handle.
    template <typename F>
    static bool With (const std::string& name, DWORD managerAccess, DWORD serviceAccess, F f)
    {
        SC_HANDLE manager = ::OpenSCManagerW (nullptr, nullptr, managerAccess);
        if (manager == nullptr)
            return false;
        bool result = false;
        SC_HANDLE service = ::OpenServiceW (manager, win::Widen (name).c_str(), serviceAccess);
        if (service != nullptr)
        {
            result = f (service);
            ::CloseServiceHandle (service);
        }
        ::CloseServiceHandle (manager);
        return result;
    }
};
} // namespace

std::unique_ptr<ServiceControl> MakeSystemServiceControl()
{
    return std::make_unique<ScmServiceControl>();
}
} // namespace zov::platform

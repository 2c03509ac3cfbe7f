/*
 * Reaches the user's systemd manager over D-Bus (sd-bus) when the service runs as one of its
 * units; without sd-bus in the build, ConnectUserManager always returns null. BusUserManager reads
 * the manager's Environment property and moves a started process into a transient scope unit
 * through StartTransientUnit. It then polls the process's cgroup file until the process has moved.
 * One mutex serializes use of the single bus connection, which the object owns and closes on
 * destruction. ScopeUnitName builds the unit name used by both the call and the cgroup check.
 */
#include "UserManager.h"

#include <Common/Platform/PosixUtil.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#if QZ_HAVE_SD_BUS
#include <systemd/sd-bus.h>
#endif

namespace zov::service
{
// Characters other than letters, digits, '_' and '.' become '_', so the program part cannot add a
// '-'. For example, "Wv Bg" with pid 42 gives "app-wvpkservice-Wv_Bg-42.scope".
std::string ScopeUnitName (const std::string& program, platform::ProcessId pid)
{
    std::string name = "app-wvpkservice-";
    for (unsigned char c : program)
        name += (std::isalnum (c) != 0 || c == '_' || c == '.') ? (char) c : '_';
    return name + "-" + std::to_string (pid) + ".scope";
}

#if QZ_HAVE_SD_BUS
namespace
{
constexpr const char* kDestination = "org.freedesktop.systemd1";
constexpr const char* kPath = "/org/freedesktop/systemd1";
constexpr const char* kInterface = "org.freedesktop.systemd1.Manager";
// Five seconds, given in microseconds as sd_bus_call expects.
constexpr std::uint64_t kCallTimeoutUs = 5000000;

// A D-Bus address value: every byte outside the always-allowed set escaped as %xx.
std::string EscapeAddressValue (const std::string& value)
{
    // For example, a space (0x20) becomes "%20" and a byte 0xC3 becomes "%c3", high nibble first.
    // A plain path such as "/run/user/1000/systemd/private" is left as it is.
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : value)
    {
        if (std::isalnum (c) != 0 || c == '-' || c == '_' || c == '/' || c == '.' || c == '\\' || c == '*')
            out += (char) c;
        else
            out += std::string ("%") + hex[c >> 4] + hex[c & 15];
    }
    return out;
}

// True when any line of the process's cgroup file contains "/" followed by the unit name. A
// process that has gone, or a file that cannot be read, gives false.
bool InCgroup (platform::ProcessId pid, const std::string& unit)
{
    std::ifstream in ("/proc/" + std::to_string (pid) + "/cgroup");
    std::string line;
    while (std::getline (in, line))
        if (line.find ("/" + unit) != std::string::npos)
            return true;
    return false;
}

class BusUserManager final : public UserManager
{
public:
    explicit BusUserManager (sd_bus* b)
        : bus (b)
    {
    }
    ~BusUserManager() override { sd_bus_flush_close_unref (bus); }

    std::vector<std::string> Environment() override
    {
        std::lock_guard<std::mutex> lock (mutex);
        sd_bus_error error = SD_BUS_ERROR_NULL;
        char** values = nullptr;
        std::vector<std::string> environment;
        // Each string of the returned array is copied and then freed, and the array itself is
        // freed after them, since the caller owns both. On any error the result is empty.
        if (sd_bus_get_property_strv (bus, kDestination, kPath, kInterface, "Environment", &error, &values) >= 0 &&
            values != nullptr)
        {
            for (char** v = values; *v != nullptr; ++v)
            {
                environment.emplace_back (*v);
                std::free (*v);
            }
            std::free (values);
        }
        sd_bus_error_free (&error);
        return environment;
    }

    bool PlaceInScope (platform::ProcessId pid, const std::string& program, std::string& why) override
    {
        const auto unit = ScopeUnitName (program, pid);
        {
            std::lock_guard<std::mutex> lock (mutex);
            sd_bus_message* call = nullptr;
            sd_bus_message* reply = nullptr;
            sd_bus_error error = SD_BUS_ERROR_NULL;
            const auto description = program + " started by the gaming mouse service";
            int r = sd_bus_message_new_method_call (bus, &call, kDestination, kPath, kInterface, "StartTransientUnit");
            // The mode "fail" makes the call fail rather than replace a conflicting queued job.
            if (r >= 0)
                r = sd_bus_message_append (call, "ss", unit.c_str(), "fail");
            // Four properties are sent, ending with a PIDs array that holds the one pid.
            // CollectMode inactive-or-failed lets the manager unload the scope once it ends, even
            // after a failure.
            if (r >= 0)
                r = sd_bus_message_append (call, "a(sv)", 4, "Description", "s", description.c_str(), "Slice", "s",
                                           "app.slice", "CollectMode", "s", "inactive-or-failed", "PIDs", "au", 1,
                                           (std::uint32_t) pid);
            // An empty list of auxiliary units.
            if (r >= 0)
                r = sd_bus_message_append (call, "a(sa(sv))", 0);
            if (r >= 0)
                r = sd_bus_call (bus, call, kCallTimeoutUs, &error, &reply);
            // why takes the bus error's message when there is one, else the text for the negative
            // errno r.
            if (r < 0)
                why = error.message != nullptr ? error.message : std::strerror (-r);
            sd_bus_error_free (&error);
            sd_bus_message_unref (reply);
            sd_bus_message_unref (call);
            if (r < 0)
                return false;
        }
        // The reply comes when the start is queued; the process moves when the job runs.
        const auto deadline = platform::posix::NowMs() + 2000;
        while (!InCgroup (pid, unit))
        {
            if (platform::posix::NowMs() >= deadline)
            {
                why = "the process did not reach " + unit;
                return false;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return true;
    }

private:
    std::mutex mutex;
    sd_bus* bus = nullptr;
};

sd_bus* OpenPrivateSocket()
{
    const char* runtime = std::getenv ("XDG_RUNTIME_DIR");
    // The address needs an absolute runtime folder; a missing or relative one gives null, so the
    // caller falls back to the user bus.
    if (runtime == nullptr || runtime[0] != '/')
        return nullptr;
    sd_bus* bus = nullptr;
    const auto address = "unix:path=" + EscapeAddressValue (std::string (runtime) + "/systemd/private");
    if (sd_bus_new (&bus) < 0)
        return nullptr;
    if (sd_bus_set_address (bus, address.c_str()) < 0 || sd_bus_start (bus) < 0)
    {
        sd_bus_unref (bus);
        return nullptr;
    }
    return bus;
}
} // namespace

std::unique_ptr<UserManager> ConnectUserManager()
{
    // Without MANAGERPID, which the manager sets for the processes it runs, there is no manager to
    // use, and null is returned.
    const char* manager = std::getenv ("MANAGERPID");
    if (manager == nullptr || *manager == '\0')
        return nullptr;
    sd_bus* bus = OpenPrivateSocket();
    if (bus == nullptr && sd_bus_open_user (&bus) < 0)
        bus = nullptr;
    if (bus == nullptr)
        return nullptr;
    return std::make_unique<BusUserManager> (bus);
}
#else
std::unique_ptr<UserManager> ConnectUserManager()
{
    return nullptr;
}
#endif
} // namespace zov::service

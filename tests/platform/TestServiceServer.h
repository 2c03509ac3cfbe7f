#pragma once
// A stand-in for the service program: answers the control socket with scripted states.

#include <Common/Platform/ServiceWire.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qztest
{
class TestServiceServer
{
public:
    // Listens on "<folder>/<name>.sock".
    TestServiceServer (const std::string& folder, const std::string& name);
    ~TestServiceServer();

    // States answered to successive status queries; the last one repeats.
    void SetStates (std::vector<zov::platform::servicewire::State> states);
    void SetControlResult (zov::platform::servicewire::Result result);

    int StatusQueries() const { return queries.load(); }
    std::vector<std::uint32_t> ControlCodes();

private:
    void Run();

    std::string path;
    int listenFd = -1;
    int wake[2] = {-1, -1};
    std::thread thread;
    std::mutex mutex;
    std::vector<zov::platform::servicewire::State> states{zov::platform::servicewire::State::Running};
    std::size_t nextState = 0;
    zov::platform::servicewire::Result controlResult = zov::platform::servicewire::Result::Ok;
    std::vector<std::uint32_t> codes;
    std::atomic<int> queries{0};
};
} // namespace qztest

#pragma once

#include <Common/Logging/Logging.h>

#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace qztest
{
// Log lines written while it lives.
class LogCapture
{
public:
    LogCapture()
        : sink (std::make_shared<spdlog::sinks::ringbuffer_sink_mt> (256))
    {
        sink->set_pattern ("%l| %v");
        zov::GetLogger().sinks().push_back (sink);
    }
    ~LogCapture()
    {
        auto& sinks = zov::GetLogger().sinks();
        sinks.erase (std::remove (sinks.begin(), sinks.end(), sink), sinks.end());
    }
    bool Contains (const std::string& text) const
    {
        for (const auto& line : sink->last_formatted())
            if (line.find (text) != std::string::npos)
                return true;
        return false;
    }
    // Waits (bounded, generously: a cold 2-core machine) until a line holding the text was
    // written. `pump` runs between looks: a GUI test passes its message loop's, since lines
    // written from the loop's callbacks come only while it runs; without it the wait sleeps.
    bool WaitFor (const std::string& text, const std::function<void()>& pump = {}, int timeoutMs = 30000) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (!Contains (text))
        {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            if (pump)
                pump();
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return true;
    }
    int Count (const std::string& text) const
    {
        int n = 0;
        for (const auto& line : sink->last_formatted())
            if (line.find (text) != std::string::npos)
                ++n;
        return n;
    }
    std::string All() const
    {
        std::string all;
        for (const auto& line : sink->last_formatted())
            all += line;
        return all;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink;
};
} // namespace qztest

#pragma once

#include <Common/Logging/Logging.h>

#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <memory>
#include <string>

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

/*
 * Adds a sink to the program's logger while a capture lives, writing into its own stream, and
 * removes it again on destruction. `Text` flushes the logger before reading.
 */
#include "LogCapture.h"

#include "Common/logging/Logging.h"

#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>

namespace mstest
{
LogCapture::LogCapture()
    : stream (std::make_shared<std::ostringstream>())
{
    sink = std::make_shared<spdlog::sinks::ostream_sink_mt> (*stream, true);
    zov::GetLogger().sinks().push_back (sink);
}

LogCapture::~LogCapture()
{
    auto& sinks = zov::GetLogger().sinks();
    sinks.erase (std::remove (sinks.begin(), sinks.end(), sink), sinks.end());
}

std::string LogCapture::Text() const
{
    zov::GetLogger().flush();
    return stream->str();
}
} // namespace mstest

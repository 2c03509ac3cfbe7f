#pragma once

#include <memory>
#include <sstream>
#include <string>

namespace spdlog::sinks
{
class sink;
}

namespace mstest
{
// Collects the program's log lines while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    std::string Text() const;
    bool Contains (const std::string& text) const { return Text().find (text) != std::string::npos; }

private:
    std::shared_ptr<std::ostringstream> stream;
    std::shared_ptr<spdlog::sinks::sink> sink;
};
} // namespace mstest

#include "ChangeWatch.h"

namespace zov::platform
{
// The tray looks at its file itself there, and the toolkit reports resumes.
FileChangeWatch::FileChangeWatch (const std::string&) {}
FileChangeWatch::~FileChangeWatch() = default;
bool FileChangeWatch::Drain()
{
    return false;
}

ClockJumpWatch::ClockJumpWatch() {}
ClockJumpWatch::~ClockJumpWatch() = default;
bool ClockJumpWatch::Arm()
{
    return false;
}
bool ClockJumpWatch::Drain()
{
    return false;
}
} // namespace zov::platform

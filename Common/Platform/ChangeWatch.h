#pragma once

#include <string>

// Events a program's loop waits for instead of looking again and again: a file that changed, and
// a jump of the wall clock (a resume from suspend). Each hands a descriptor to the loop, readable
// while something arrived; Drain reads it. Descriptor() is -1 where the system gives no such event
// (Windows, or when it could not be set up): the caller looks for itself then.
namespace zov::platform
{
class FileChangeWatch
{
public:
    // Linux: watches the file's folder (a save that renames a new file over it is seen too). The
    // folder must exist.
    explicit FileChangeWatch (const std::string& path);
    ~FileChangeWatch();
    FileChangeWatch (const FileChangeWatch&) = delete;
    FileChangeWatch& operator= (const FileChangeWatch&) = delete;

    int Descriptor() const { return fd; }
    // Reads what arrived; true when the file was written, replaced, made or removed.
    bool Drain();

private:
    std::string name;
    int fd = -1;
};

class ClockJumpWatch
{
public:
    // Linux: a timer on the wall clock that the system cancels when that clock jumps against the
    // monotonic one: after each resume (the monotonic clock stood still meanwhile) and when the
    // time is set.
    ClockJumpWatch();
    ~ClockJumpWatch();
    ClockJumpWatch (const ClockJumpWatch&) = delete;
    ClockJumpWatch& operator= (const ClockJumpWatch&) = delete;

    int Descriptor() const { return fd; }
    // Reads what arrived and arms the watch again; true after a jump.
    bool Drain();

private:
    bool Arm();
    int fd = -1;
};
} // namespace zov::platform

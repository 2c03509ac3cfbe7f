#pragma once

#include <memory>
#include <string>

// A named mutex owned from creation until release or process end (the tray's one-instance
// mutex). Names as for named events; Linux: an exclusive flock on a file in the private runtime
// folder, so a killed holder frees it at once.
namespace zov::platform
{
class NamedMutex
{
public:
    enum class Result
    {
        Created,       // we own it now
        AlreadyExists, // someone else holds it; we hold nothing
        Failed
    };

    NamedMutex();
    ~NamedMutex();
    NamedMutex (const NamedMutex&) = delete;
    NamedMutex& operator= (const NamedMutex&) = delete;

    Result CreateOwned (const std::string& name);
    void Release();
    bool IsOwned() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    int lastError = 0;
};
} // namespace zov::platform

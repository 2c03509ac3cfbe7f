#include "UserLock.h"
#include "WaitRule.h"

#include "WinUtil.h"

#include <windows.h>

namespace zov::platform
{
struct UserLock::Impl
{
    HANDLE handle = nullptr;
};

UserLock::UserLock (std::string n)
    : name (std::move (n))
    , impl (std::make_unique<Impl>())
{
    std::string object = "Local\\sarvik-lock-";
    for (char c : name)
        object += c == '\\' ? '_' : c;
    impl->handle = ::CreateMutexW (nullptr, FALSE, win::Widen (object).c_str());
}

UserLock::~UserLock()
{
    if (impl->handle)
        ::CloseHandle (impl->handle);
}

bool UserLock::Enter (int timeoutMs)
{
    if (timeoutMs != 0)
        ExpectMayWait ("UserLock::Enter");
    if (!impl->handle)
        return false;
    // A holder that died leaves the mutex abandoned; the file it guarded is still whole on disk.
    DWORD r = ::WaitForSingleObject (impl->handle, timeoutMs < 0 ? INFINITE : (DWORD) timeoutMs);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

void UserLock::Exit()
{
    if (impl->handle)
        ::ReleaseMutex (impl->handle);
}
} // namespace zov::platform

/*
 * Windows backend of the owned named mutex, using CreateMutexW with initial ownership.
 * ERROR_ALREADY_EXISTS means the mutex was made elsewhere and this handle owns nothing, so the
 * handle is closed at once. Release releases and closes the held handle.
 */
#include "NamedMutex.h"

#include "WinUtil.h"

#include <windows.h>

namespace zov::platform
{
struct NamedMutex::Impl
{
    HANDLE handle = nullptr;
};

NamedMutex::NamedMutex() = default;

NamedMutex::~NamedMutex()
{
    Release();
}

NamedMutex::Result NamedMutex::CreateOwned (const std::string& name)
{
    Release();
    HANDLE h = ::CreateMutexW (nullptr, TRUE, win::Widen (name).c_str());
    lastError = (int) ::GetLastError();
    if (h == nullptr)
        return Result::Failed;
    if (lastError == ERROR_ALREADY_EXISTS)
    {
        ::CloseHandle (h);
        return Result::AlreadyExists;
    }
    lastError = 0;
    impl = std::make_unique<Impl>();
    impl->handle = h;
    return Result::Created;
}

void NamedMutex::Release()
{
    if (impl && impl->handle)
    {
        ::ReleaseMutex (impl->handle);
        ::CloseHandle (impl->handle);
    }
    impl.reset();
}

bool NamedMutex::IsOwned() const
{
    return impl != nullptr;
}
} // namespace zov::platform

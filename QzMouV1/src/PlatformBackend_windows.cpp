// The backend the library uses when no other was installed.
#include "HidBackend.h"
#include "WinHidBackend.h"

namespace tqHid
{
std::shared_ptr<IHidBackend> CreatePlatformBackend()
{
    return CreateWinHidBackend();
}
} // namespace tqHid

// The backend the shared library uses when no other was installed.
#include "HidBackend.h"
#include "HidrawBackend.h"

namespace tqHid
{
std::shared_ptr<IHidBackend> CreatePlatformBackend ()
{
    return CreateHidrawBackend ();
}
} // namespace tqHid

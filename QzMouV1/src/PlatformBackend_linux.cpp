// The backend the shared library uses when no other was installed.
#include "HidBackend.h"
#include "HidrawBackend.h"
#include "VirtualBackend.h"
#include "VirtualHello.h"

#include <cstdlib>

namespace tqHid
{
std::shared_ptr<IHidBackend> CreatePlatformBackend ()
{
    // Set by the run script when no real mouse is present: the virtual mouse daemon's sockets.
    const char* virtualDir = std::getenv (kVirtualMouseDirVar);
    if (virtualDir != nullptr && virtualDir[0] != 0)
        return CreateVirtualBackend (virtualDir);
    return CreateHidrawBackend ();
}
} // namespace tqHid

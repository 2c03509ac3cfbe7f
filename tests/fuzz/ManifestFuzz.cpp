// The update manifest as a server could send it: bytes to text, parse, every getter.
#include "FuzzSupport.h"

#include <Common/Settings/UpdateManifest.h>
#include <Common/Settings/Utf8Text.h>

using namespace zov::sarvik;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto manifest = ParseManifest (TextFromUtf8 (data, size));
    if (manifest == nullptr)
        qzfuzz::Fail ("no manifest");
    (void) GetManifestVersion (*manifest);
    (void) GetManifestBaseURL (*manifest).toString (true);
    (void) GetManifestFile (*manifest);
    (void) GetManifestSha256 (*manifest);
    return 0;
}

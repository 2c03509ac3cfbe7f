// The virtual mouse's state file: whatever it holds loads, and what is saved loads the same.
#include "FuzzSupport.h"

#include "SimStateFile.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    qzmou::sim::SimState state;
    qzvm::LoadSimState (std::string (reinterpret_cast<const char*> (data), size), state);
    const auto saved = qzvm::SaveSimState (state);
    qzmou::sim::SimState back;
    if (!qzvm::LoadSimState (saved, back) || qzvm::SaveSimState (back) != saved)
        qzfuzz::Fail ("a saved state does not load back the same");
    return 0;
}

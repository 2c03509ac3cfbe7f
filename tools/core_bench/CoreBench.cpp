// Figures of the shared mouse core.
//
// GetMouseJson re-reads mouse.json under the per-user lock on every call (the tray does so every
// second); this measures one such call on a full file: 15 macros of 90 events, six functions and
// every effect.
#include <Common/Settings/JsonFile.h>
#include <Common/Settings/MouseJson.h>
#include <Common/System/UserFolders.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace zov::sarvik;

namespace
{
juce::File PrepareFullMouseJson (const juce::File& configRoot)
{
    setenv ("XDG_CONFIG_HOME", configRoot.getFullPathName().toRawUTF8(), 1);
    auto q = configRoot.getChildFile ("Sarvik/Gaming Mouse/Q");
    q.createDirectory();

    MouseJson store (q.getChildFile ("mouse.json"), kMouseJsonLockName, nullptr);
    store.GetRoot() = ReadJsonFile (GetProgramFolderFile ("default_mouse.json"));

    std::vector<MacroSet> macros;
    for (int m = 0; m < 15; ++m)
    {
        MacroSet macro;
        macro.Name = "Macro " + juce::String (m + 1);
        macro.ID = juce::Uuid().toDashedString();
        macro.MacroNumber = (uint8_t) (m + 1);
        macro.MacroType = MacroTypeSequence;
        for (int e = 0; e < 30; ++e)
        {
            macro.Macro.push_back ({MacroEventKeyDown, (uint32_t) (0x41 + e % 26)});
            macro.Macro.push_back ({MacroEventDelay, (uint32_t) (20 + e)});
            macro.Macro.push_back ({MacroEventKeyUp, (uint32_t) (0x41 + e % 26)});
        }
        macros.push_back (macro);
    }
    store.SetMacros (macros);
    if (!store.Save())
        std::abort();
    return store.GetFile();
}

// One prepared file for the whole run: the store's path is fixed by its first use.
const juce::File& PreparedFile()
{
    static const juce::File root = []
    {
        auto dir = juce::File::createTempFile ("core_bench");
        dir.createDirectory();
        return dir;
    }();
    static const juce::File file = PrepareFullMouseJson (root);
    return file;
}

void BM_GetMouseJsonReread (benchmark::State& state)
{
    const auto& file = PreparedFile();
    state.counters["file_bytes"] = (double) file.getSize();

    for (auto _ : state)
    {
        auto* store = GetMouseJson();
        benchmark::DoNotOptimize (store->GetRoot());
    }

    auto* store = GetMouseJson();
    if (store->GetMacros().size() != 15 || store->GetFile() != file)
        state.SkipWithError ("mouse.json was not the prepared file");
}
BENCHMARK (BM_GetMouseJsonReread)->Unit (benchmark::kMillisecond)->MinTime (1.0);
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PreparedFile()
        .getParentDirectory()
        .getParentDirectory()
        .getParentDirectory()
        .getParentDirectory()
        .deleteRecursively();
    return 0;
}

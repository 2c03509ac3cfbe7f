#pragma once

// A run-time loaded shared library (the outside firmware updater) and the folder of the device
// library's own file, where that updater is looked for.

#include <filesystem>
#include <string>

namespace tqHid
{
class UpdaterModule
{
public:
    UpdaterModule () = default;
    ~UpdaterModule ();
    UpdaterModule (const UpdaterModule&) = delete;
    UpdaterModule& operator= (const UpdaterModule&) = delete;

    bool Open (const std::filesystem::path& file);
    void* Symbol (const char* name) const;
    bool IsOpen () const { return handle != nullptr; }
    // False when the system refused to unload it.
    bool Close ();

private:
    void* handle = nullptr;
};

// Folder of the file holding this code (the shared library, or the program it is linked into).
std::filesystem::path OwnModuleFolder ();
// "FWUpdater.dll" on Windows, "libFWUpdater.so" elsewhere.
const char* UpdaterFileName ();
// Writes a text to the debugger output (Windows); nothing elsewhere.
void DebuggerOutput (const char* text);
} // namespace tqHid

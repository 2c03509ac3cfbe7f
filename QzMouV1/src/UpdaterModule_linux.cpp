/*
 * Loads the updater library with dlopen and looks its symbols up with dlsym. It finds the folder
 * of the file holding this code through dladdr. Debugger output does nothing on this platform.
 */
#include "UpdaterModule.h"

#include <dlfcn.h>

namespace tqHid
{
UpdaterModule::~UpdaterModule () { Close (); }

bool UpdaterModule::Open (const std::filesystem::path& file)
{
    // Any library already held is unloaded first, so one object holds at most one handle.
    Close ();
    handle = dlopen (file.c_str (), RTLD_NOW | RTLD_LOCAL);
    return handle != nullptr;
}

void* UpdaterModule::Symbol (const char* name) const { return handle != nullptr ? dlsym (handle, name) : nullptr; }

bool UpdaterModule::Close ()
{
    if (handle == nullptr)
        return true;
    // The handle is dropped even when dlclose fails, so the destructor never tries the same handle
    // twice.
    const bool ok = dlclose (handle) == 0;
    handle = nullptr;
    return ok;
}

std::filesystem::path OwnModuleFolder ()
{
    Dl_info info {};
    if (dladdr (reinterpret_cast<void*> (&OwnModuleFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::error_code ec;
    const auto file = std::filesystem::canonical (info.dli_fname, ec);
    // When the name cannot be made canonical, the folder of the name as dladdr gave it is used
    // instead.
    return ec ? std::filesystem::path (info.dli_fname).parent_path () : file.parent_path ();
}

const char* UpdaterFileName () { return "libFWUpdater.so"; }

void DebuggerOutput (const char*) {}
} // namespace tqHid

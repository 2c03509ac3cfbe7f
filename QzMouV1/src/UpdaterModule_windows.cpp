/*
 * Loads the updater with LoadLibraryW and finds its symbols with GetProcAddress. It finds the
 * module folder by asking GetModuleHandleExW which module holds this file's own function. Debugger
 * text goes to OutputDebugStringA.
 */
#include "UpdaterModule.h"

#include <windows.h>

namespace tqHid
{
UpdaterModule::~UpdaterModule () { Close (); }

bool UpdaterModule::Open (const std::filesystem::path& file)
{
    // Any library already loaded is freed before the new one is loaded.
    Close ();
    handle = reinterpret_cast<void*> (LoadLibraryW (file.c_str ()));
    return handle != nullptr;
}

void* UpdaterModule::Symbol (const char* name) const
{
    return handle != nullptr ? reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (handle), name)) : nullptr;
}

bool UpdaterModule::Close ()
{
    if (handle == nullptr)
        return true;
    const bool ok = FreeLibrary (static_cast<HMODULE> (handle)) != 0;
    handle = nullptr;
    return ok;
}

std::filesystem::path OwnModuleFolder ()
{
    HMODULE self = nullptr;
    // With UNCHANGED_REFCOUNT the module is only located, not pinned, so no FreeLibrary is owed
    // for self.
    if (! GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR> (&OwnModuleFolder), &self))
        return {};
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameW (self, buffer, MAX_PATH);
    // A result of n equal to MAX_PATH means the name was cut short, so it and a failure both give
    // an empty path.
    if (n == 0 || n >= MAX_PATH)
        return {};
    return std::filesystem::path (buffer).parent_path ();
}

const char* UpdaterFileName () { return "FWUpdater.dll"; }

void DebuggerOutput (const char* text) { OutputDebugStringA (text); }
} // namespace tqHid

/*
 * Removes the pin of a link file: the path becomes a shell item, a start-menu pin list object is
 * created in-process and asked to drop that item, and both objects are released before COM is
 * uninitialized.
 */
#include "TaskbarPins.h"

#include "WinUtil.h"

#include <windows.h>

#include <objbase.h>
#include <shobjidl.h>

namespace zov::platform
{
void UnpinFromTaskbar (const std::string& linkPath)
{
    // If COM cannot be set up as single-threaded on this thread, for example because the thread
    // already runs another apartment, nothing is removed.
    if (FAILED (::CoInitializeEx (nullptr, COINIT_APARTMENTTHREADED)))
        return;
    IShellItem* item = nullptr;
    if (SUCCEEDED (::SHCreateItemFromParsingName (win::Widen (linkPath).c_str(), nullptr, __uuidof(IShellItem),
                                                  reinterpret_cast<void**> (&item))))
    {
        // The start-menu pin list object {A2A9545D-A0C2-42B4-9708-A0B2BADD77C8}.
        const CLSID pinList = {0xA2A9545D, 0xA0C2, 0x42B4, {0x97, 0x08, 0xA0, 0xB2, 0xBA, 0xDD, 0x77, 0xC8}};
        IStartMenuPinnedList* list = nullptr;
        if (SUCCEEDED (::CoCreateInstance (pinList, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IStartMenuPinnedList),
                                           reinterpret_cast<void**> (&list))))
        {
            list->RemoveFromList (item);
            list->Release();
        }
        item->Release();
    }
    ::CoUninitialize();
}
} // namespace zov::platform

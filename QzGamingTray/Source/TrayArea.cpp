/*
 * Opens its own display connection at construction and interns the tray selection atom for the
 * default screen. IsAvailable asks for that selection's owner on each call, and is false whenever
 * the display could not be opened.
 */
#include "TrayArea.h"

#include <X11/Xlib.h>

#include <string>

namespace zov::tray
{
TrayArea::TrayArea()
{
    auto* x = ::XOpenDisplay (nullptr);
    if (x == nullptr)
        return;
    display = x;
    const auto name = "_NET_SYSTEM_TRAY_S" + std::to_string (DefaultScreen (x));
    selection = ::XInternAtom (x, name.c_str(), False);
}

TrayArea::~TrayArea()
{
    if (display != nullptr)
        ::XCloseDisplay (static_cast<Display*> (display));
}

bool TrayArea::IsAvailable()
{
    if (display == nullptr || selection == None)
        return false;
    return ::XGetSelectionOwner (static_cast<Display*> (display), selection) != None;
}
} // namespace zov::tray

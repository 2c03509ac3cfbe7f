/*
 * Reads the picture of the pointer the X server is showing through XFixes. It can read either the
 * pointer shown now, or the cursor font's watch after forcing that onto the screen. Read copies
 * the server's cursor image into a PointerLook. PointerDisplay opens a connection for the length
 * of one call and closes it on scope exit. BusyPointer borrows the real pointer: it saves the
 * pointer's place, shows the watch in a window of its own, reads the picture, then puts the
 * pointer back.
 */
#include "PointerLook.h"

#include "XServer.h"

#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

namespace qztest
{
namespace
{
PointerLook Read (Display* d)
{
    PointerLook look;
    int event = 0, error = 0;
    // Without XFixes the look keeps its zero size, so Readable() reports false.
    if (!XFixesQueryExtension (d, &event, &error))
        return look;
    XFixesCursorImage* image = XFixesGetCursorImage (d);
    if (image == nullptr)
        return look;
    look.width = image->width;
    look.height = image->height;
    look.hotX = image->xhot;
    look.hotY = image->yhot;
    // One ARGB value per pixel, row by row: a 16x16 image gives 256 entries. The product is taken
    // in size_t, so it is not computed in int.
    look.pixels.assign (image->pixels, image->pixels + (size_t) image->width * image->height);
    // The image is Xlib's allocation; it is freed only after its pixels have been copied out.
    XFree (image);
    return look;
}

struct PointerDisplay
{
    // An empty name passes null, so Xlib opens the display named by the DISPLAY variable.
    explicit PointerDisplay (const std::string& name)
        : d (XOpenDisplay (name.empty() ? nullptr : name.c_str()))
    {
    }
    ~PointerDisplay()
    {
        if (d != nullptr)
            XCloseDisplay (d);
    }
    Display* d;
};
} // namespace

PointerLook ShownPointer (const std::string& display)
{
    TolerateXErrors();
    PointerDisplay c (display);
    return c.d != nullptr ? Read (c.d) : PointerLook{};
}

PointerLook BusyPointer (const std::string& display)
{
    ::setenv ("XCURSOR_PATH", kNoPointerThemePath, 1);
    TolerateXErrors();
    PointerDisplay c (display);
    if (c.d == nullptr)
        return {};
    Display* d = c.d;
    const ::Window root = DefaultRootWindow (d);
    ::Window rootReturn = 0, childReturn = 0;
    int x = 0, y = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    // The pointer's place on the root window, kept so that the warp after the read can return it
    // there.
    XQueryPointer (d, root, &rootReturn, &childReturn, &x, &y, &winX, &winY, &mask);

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Cursor watch = XCreateFontCursor (d, XC_watch);
    attributes.cursor = watch;
    const ::Window w = XCreateWindow (d, root, 0, 0, 16, 16, 0, CopyFromParent, InputOnly, CopyFromParent,
                                      CWOverrideRedirect | CWCursor, &attributes);
    XMapRaised (d, w);
    // Moves the pointer to the middle of the 16x16 window, so the server shows that window's
    // cursor.
    XWarpPointer (d, None, w, 0, 0, 0, 0, 8, 8);
    // Waits until the server has handled the map and the warp; otherwise the read could still see
    // the old pointer.
    XSync (d, False);
    const auto look = Read (d);
    XWarpPointer (d, None, root, 0, 0, 0, 0, x, y);
    XDestroyWindow (d, w);
    XFreeCursor (d, watch);
    // Makes sure the server has handled the warp back and the frees before the connection closes.
    XSync (d, False);
    return look;
}
} // namespace qztest

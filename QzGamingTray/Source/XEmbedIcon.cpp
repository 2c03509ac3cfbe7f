#include "XEmbedIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace zov::tray
{
namespace
{
constexpr long kRequestDock = 0; // SYSTEM_TRAY_REQUEST_DOCK
constexpr long kXEmbedMapped = 1;

// Displays of icons: their errors (a window gone with its tray area) are expected and ignored;
// others go to the handler that was there before (the toolkit's).
std::vector<Display*>& IconDisplays()
{
    static std::vector<Display*> displays;
    return displays;
}
XErrorHandler previousHandler = nullptr;

int OnXError (Display* display, XErrorEvent* event)
{
    for (auto* own : IconDisplays())
        if (own == display)
            return 0;
    return previousHandler != nullptr ? previousHandler (display, event) : 0;
}

Display* X (void* display)
{
    return static_cast<Display*> (display);
}

void SetCardinals (Display* d, ::Window w, const char* name, Atom type, const long* values, int count)
{
    XChangeProperty (d, w, XInternAtom (d, name, False), type, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (values), count);
}
} // namespace

XEmbedIcon::XEmbedIcon (std::function<juce::Image (int)> drawPicture, const std::string& iconTitle)
    : picture (std::move (drawPicture))
    , title (iconTitle)
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return;
    display = d;
    if (IconDisplays().empty())
    {
        const auto previous = XSetErrorHandler (OnXError);
        if (previous != OnXError)
            previousHandler = previous;
    }
    IconDisplays().push_back (d);

    const int screen = DefaultScreen (d);
    root = RootWindow (d, screen);
    selection = XInternAtom (d, ("_NET_SYSTEM_TRAY_S" + std::to_string (screen)).c_str(), False);
    managerAtom = XInternAtom (d, "MANAGER", False);
    opcodeAtom = XInternAtom (d, "_NET_SYSTEM_TRAY_OPCODE", False);

    // A tray area that starts announces itself on the root window (MANAGER).
    XSelectInput (d, root, StructureNotifyMask);
    // The owner is asked and watched with the server held, so it cannot go in between unseen.
    XGrabServer (d);
    WatchManager (XGetSelectionOwner (d, selection));
    XUngrabServer (d);
    XFlush (d);

    fd = ConnectionNumber (d);
    juce::LinuxEventLoop::registerFdCallback (fd, [this] (int) { HandleEvents(); });
    HandleEvents();
}

XEmbedIcon::~XEmbedIcon()
{
    if (display == nullptr)
        return;
    juce::LinuxEventLoop::unregisterFdCallback (fd);
    Undock();
    XCloseDisplay (X (display));
    auto& displays = IconDisplays();
    displays.erase (std::remove (displays.begin(), displays.end(), X (display)), displays.end());
}

void XEmbedIcon::SetWanted (bool shouldBeWanted)
{
    if (display == nullptr || wanted == shouldBeWanted)
        return;
    wanted = shouldBeWanted;
    if (wanted)
        Dock();
    else
        Undock();
    HandleEvents();
}

void XEmbedIcon::WatchManager (unsigned long newManager)
{
    manager = newManager;
    if (manager != 0)
        XSelectInput (X (display), manager, StructureNotifyMask); // its DestroyNotify: the area ended
}

void XEmbedIcon::Dock()
{
    auto* d = X (display);
    if (!wanted || manager == 0 || window != 0)
        return;
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = ParentRelative; // the area's own background behind the picture
    attributes.event_mask = ExposureMask | ButtonPressMask | StructureNotifyMask;
    width = height = kBaseSize;
    window = XCreateWindow (d, root, 0, 0, (unsigned) width, (unsigned) height, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixmap | CWEventMask, &attributes);

    AskForSize (kMinimumSize, kBaseSize);
    XStoreName (d, window, title.c_str());
    XChangeProperty (d, window, XInternAtom (d, "_NET_WM_NAME", False), XInternAtom (d, "UTF8_STRING", False), 8,
                     PropModeReplace, reinterpret_cast<const unsigned char*> (title.data()), (int) title.size());
    XClassHint classHint{const_cast<char*> ("WvGamingTray"), const_cast<char*> ("WvGamingTray")};
    XSetClassHint (d, window, &classHint);
    const long pid = (long) ::getpid();
    SetCardinals (d, window, "_NET_WM_PID", XA_CARDINAL, &pid, 1);
    const long xembedInfo[] = {0 /* version */, kXEmbedMapped};
    const auto infoAtom = XInternAtom (d, "_XEMBED_INFO", False);
    SetCardinals (d, window, "_XEMBED_INFO", infoAtom, xembedInfo, 2);

    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = manager;
    message.xclient.message_type = opcodeAtom;
    message.xclient.format = 32;
    message.xclient.data.l[0] = CurrentTime;
    message.xclient.data.l[1] = kRequestDock;
    message.xclient.data.l[2] = (long) window;
    XSendEvent (d, manager, False, NoEventMask, &message);
    XFlush (d);
}

void XEmbedIcon::AskForSize (int minimum, int base)
{
    // Tray areas size an icon by these hints (some take the minimum, some the base size), and
    // read them again when they change.
    XSizeHints hints{};
    hints.flags = PMinSize | PBaseSize;
    hints.min_width = hints.min_height = minimum;
    hints.base_width = hints.base_height = base;
    XSetWMNormalHints (X (display), window, &hints);
    askedSize = minimum;
}

void XEmbedIcon::Undock()
{
    if (window == 0)
        return;
    // The area sees its icon's window go and drops it.
    XDestroyWindow (X (display), window);
    XFlush (X (display));
    window = 0;
    docked = false;
    drawn = {};
    drawnSize = 0;
}

void XEmbedIcon::HandleEvents()
{
    auto* d = X (display);
    while (XPending (d) > 0)
    {
        XEvent event;
        XNextEvent (d, &event);
        Handle (&event);
    }
    XFlush (d);
}

void XEmbedIcon::Handle (void* raw)
{
    auto& event = *static_cast<XEvent*> (raw);
    switch (event.type)
    {
        case ClientMessage:
            // A tray area started (or another took over): dock there.
            if (event.xclient.window == root && event.xclient.message_type == managerAtom &&
                (unsigned long) event.xclient.data.l[1] == selection)
            {
                Undock();
                WatchManager ((unsigned long) event.xclient.data.l[2]);
                Dock();
            }
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == manager)
            {
                // The area ended; its windows (ours among them, or a copy on the root window) go.
                manager = 0;
                Undock();
            }
            else if (event.xdestroywindow.window == window)
            {
                window = 0; // gone with an area that did not keep it
                docked = false;
            }
            break;
        case ReparentNotify:
            if (event.xreparent.window == window)
            {
                docked = event.xreparent.parent != root;
                // Handed back to the root window by an area that ended: not a window on the desktop.
                if (!docked)
                    Undock();
            }
            break;
        case ConfigureNotify:
            if (event.xconfigure.window == window)
            {
                width = event.xconfigure.width;
                height = event.xconfigure.height;
                // An area that gives the panel's height (or width) but only the asked-for width
                // (or height): a square that fills it is asked for, once.
                const int side = juce::jlimit (kMinimumSize, kMaximumSize, juce::jmax (width, height));
                if (docked && width != height && side != askedSize)
                    AskForSize (side, side);
            }
            break;
        case Expose:
            if (event.xexpose.window == window && event.xexpose.count == 0)
                Paint();
            break;
        case ButtonPress:
            if (event.xbutton.window != window)
                break;
            if (event.xbutton.button == Button3)
            {
                hasLeftPress = false;
                if (onRightPress)
                    onRightPress();
            }
            else if (event.xbutton.button == Button1)
            {
                const auto now = (unsigned long) event.xbutton.time;
                const bool second =
                    hasLeftPress && now - lastLeftPress <= (unsigned long) juce::MouseEvent::getDoubleClickTimeout();
                hasLeftPress = !second;
                lastLeftPress = now;
                if (second && onLeftDoubleClick)
                    onLeftDoubleClick();
            }
            break;
        default:
            break;
    }
}

void XEmbedIcon::Paint()
{
    auto* d = X (display);
    if (window == 0 || !picture)
        return;
    XClearWindow (d, window);
    const int size = juce::jlimit (1, 256, juce::jmin (width, height));
    if (drawnSize != size)
    {
        // Drawn afresh at the size given: crisp at any size an area chooses.
        drawn = picture (size).convertedToFormat (juce::Image::ARGB);
        if (drawn.isValid() && (drawn.getWidth() != size || drawn.getHeight() != size))
            drawn = drawn.rescaled (size, size, juce::Graphics::highResamplingQuality);
        drawnSize = size;
    }
    const auto& image = drawn;
    int event = 0, error = 0;
    if (!image.isValid() || !XRenderQueryExtension (d, &event, &error))
        return;

    // Premultiplied ARGB, 32 bits a pixel in the host's order: what the server's ARGB32 format holds.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    auto* data = static_cast<char*> (std::malloc ((size_t) size * (size_t) size * 4));
    if (data == nullptr)
        return;
    for (int y = 0; y < size; ++y)
        std::memcpy (data + (size_t) y * (size_t) size * 4, pixels.getLinePointer (y), (size_t) size * 4);
    auto* ximage = XCreateImage (d, DefaultVisual (d, DefaultScreen (d)), 32, ZPixmap, 0, data, (unsigned) size,
                                 (unsigned) size, 32, size * 4);
    if (ximage == nullptr)
    {
        std::free (data);
        return;
    }
#if JUCE_LITTLE_ENDIAN
    ximage->byte_order = LSBFirst;
#else
    ximage->byte_order = MSBFirst;
#endif
    const auto pixmap = XCreatePixmap (d, window, (unsigned) size, (unsigned) size, 32);
    auto* gc = XCreateGC (d, pixmap, 0, nullptr);
    XPutImage (d, pixmap, gc, ximage, 0, 0, 0, 0, (unsigned) size, (unsigned) size);
    XDestroyImage (ximage); // frees data

    XWindowAttributes attributes{};
    XGetWindowAttributes (d, window, &attributes);
    auto* windowFormat = XRenderFindVisualFormat (d, attributes.visual);
    auto* sourceFormat = XRenderFindStandardFormat (d, PictStandardARGB32);
    if (windowFormat != nullptr && sourceFormat != nullptr)
    {
        const auto source = XRenderCreatePicture (d, pixmap, sourceFormat, 0, nullptr);
        const auto target = XRenderCreatePicture (d, window, windowFormat, 0, nullptr);
        XRenderComposite (d, PictOpOver, source, None, target, 0, 0, 0, 0, (width - size) / 2, (height - size) / 2,
                          (unsigned) size, (unsigned) size);
        XRenderFreePicture (d, source);
        XRenderFreePicture (d, target);
    }
    XFreeGC (d, gc);
    XFreePixmap (d, pixmap);
    XFlush (d);
}
} // namespace zov::tray

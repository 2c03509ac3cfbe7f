/*
 * Gives the tests their view of an X display: a private Xvfb, a process's mapped windows found
 * through _NET_WM_PID, a window's state and stacking place, and its pixels for polling waits. Each
 * function opens its own short-lived connection through Open, which first installs the tolerant
 * error handler, and closes it before returning, so calls share no connection. The wait helpers
 * grab repeatedly through WaitUntil and compare each look with the previous one or with a baseline
 * through ChangedShare.
 */
#include "XServer.h"

#include <Common/X11/WindowManagerAtoms.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace qztest
{
namespace
{
// Windows of the program under test come and go while a test walks the tree or reads one, so
// a request can name a window that is already gone. Xlib's own handler ends the whole test
// process on such an error (leaving the program under test running); here the failed call
// returns its error and the caller treats the window as absent.
int IgnoreXError (::Display*, XErrorEvent*)
{
    // Returning lets the failed call report its error through its own result instead of Xlib
    // ending the process; the error event itself is dropped.
    return 0;
}

::Display* Open (const std::string& display)
{
    // Done before connecting, so even the first request on this connection fails softly.
    TolerateXErrors();
    return XOpenDisplay (display.empty() ? nullptr : display.c_str());
}

// The whole text of a /proc file of the process; empty when the file cannot be opened (the process
// is gone), since copying from a stream that failed to open yields nothing.
std::string ProcText (pid_t pid, const std::string& file)
{
    std::ifstream in ("/proc/" + std::to_string (pid) + "/" + file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The ids a process may have put in _NET_WM_PID: its own in every PID namespace it is in (a
// session's program knows only its id inside the session's), and, for the session helper that
// runs a program as its child, the child's.
std::vector<pid_t> IdsOfProcess (pid_t pid)
{
    // The id as seen from here comes first; the NSpid line repeats it and then lists the nested
    // namespace ids, e.g. "NSpid:\t4021\t7" gives {4021, 4021, 7}; the duplicate does no harm to
    // the lookup in CollectWindows.
    std::vector<pid_t> ids{pid};
    std::istringstream status (ProcText (pid, "status"));
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("NSpid:", 0) == 0)
        {
            // substr (6) drops the "NSpid:" prefix; the stream skips the tabs between the numbers.
            std::istringstream numbers (line.substr (6));
            for (pid_t id = 0; numbers >> id;)
                ids.push_back (id);
        }
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink ("/proc/" + std::to_string (pid) + "/exe", ec);
    // Only for the helper's executable are its children added, each through its own IdsOfProcess,
    // so a program it runs contributes its namespace ids too.
    if (!ec && exe.filename() == "sarvik-test-namespace")
    {
        // The main thread's children file lists the pids of the children it started, separated by
        // spaces.
        std::istringstream children (ProcText (pid, "task/" + std::to_string (pid) + "/children"));
        for (pid_t child = 0; children >> child;)
            for (pid_t id : IdsOfProcess (child))
                ids.push_back (id);
    }
    return ids;
}

// _NET_WM_NAME (UTF-8, as the toolkit sets it), else WM_NAME.
std::string WindowTitle (::Display* d, ::Window window)
{
    std::string title;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, so a title of up to 4096 bytes is read whole.
    if (XGetWindowProperty (d, window, XInternAtom (d, "_NET_WM_NAME", False), 0, 1024, False,
                            XInternAtom (d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data != nullptr)
    {
        // Only 8-bit data is taken as text, but the buffer Xlib allocated is freed either way.
        if (format == 8)
            title.assign (reinterpret_cast<const char*> (data), count);
        XFree (data);
    }
    // An empty UTF-8 title counts as none and falls back to WM_NAME.
    if (!title.empty())
        return title;
    XTextProperty property{};
    if (XGetWMName (d, window, &property) && property.value != nullptr)
    {
        if (property.format == 8)
            title.assign (reinterpret_cast<const char*> (property.value), property.nitems);
        XFree (property.value);
    }
    return title;
}

// Depth-first walk: a viewable window whose _NET_WM_PID is one of the ids is recorded and its
// subtree is not searched; any other window, an unmapped one of the process included, is descended
// into. depth counts levels below the start, so from the root depth 1 means a child of the root.
void CollectWindows (::Display* d, ::Window window, Atom pidAtom, const std::vector<pid_t>& pids,
                     std::vector<WindowInfo>& found, int depth = 0)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // One item is enough for a pid; format-32 data arrives from Xlib as an array of long, hence
    // the long read below.
    if (XGetWindowProperty (d, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr)
    {
        // count and format guard against a property of another shape before the value is narrowed
        // to pid_t and compared.
        const bool ours =
            count == 1 && format == 32 &&
            std::find (pids.begin(), pids.end(), static_cast<pid_t> (*reinterpret_cast<long*> (data))) != pids.end();
        XFree (data);
        XWindowAttributes attributes{};
        if (ours && XGetWindowAttributes (d, window, &attributes) && attributes.map_state == IsViewable)
        {
            WindowInfo info;
            info.id = window;
            info.topLevel = depth == 1;
            ::Window child = 0;
            // Translating the window's origin to the root gives its screen position even when it
            // is embedded and its own x and y are relative to a parent; the returned child is not
            // used.
            XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &info.x, &info.y, &child);
            info.width = attributes.width;
            info.height = attributes.height;
            info.title = WindowTitle (d, window);
            found.push_back (info);
            // Windows inside a recorded one belong to it, so the walk stops here.
            return;
        }
    }
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    // XQueryTree lists children bottom to top, so windows are found in stacking order.
    if (XQueryTree (d, window, &root, &parent, &children, &n) && children != nullptr)
    {
        for (unsigned int i = 0; i < n; ++i)
            CollectWindows (d, children[i], pidAtom, pids, found, depth + 1);
        XFree (children);
    }
}
} // namespace

void TolerateXErrors()
{
    // XSetErrorHandler sets one handler for the whole process, so installing it once covers every
    // connection; call_once keeps concurrent first calls from installing it twice.
    static std::once_flag once;
    std::call_once (once, [] { XSetErrorHandler (&IgnoreXError); });
}

// -displayfd lets Xvfb choose a free display number itself and write it to the pipe once it
// accepts connections, so reading the number also waits for the server to be ready.
PrivateXServer::PrivateXServer (int dpi, const std::string& screen)
{
    int fds[2];
    if (pipe (fds) != 0)
        return;
    // The server writes its display number to the descriptor once it accepts connections.
    ChildOptions options;
    options.errorFile = "/dev/null";
    // -noreset keeps the server from resetting, and so from forgetting interned atoms, when its
    // last client disconnects; -nolisten tcp keeps it to local connections.
    const bool started = server.Start ({"/usr/bin/Xvfb", "-displayfd", std::to_string (fds[1]), "-dpi",
                                        std::to_string (dpi), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                                       options);
    // The parent's write end is closed so that read sees end-of-file, instead of blocking, when
    // the server exits without writing.
    close (fds[1]);
    std::string number;
    char c;
    // Reads byte by byte up to the newline: "12\n" gives display ":12". A failed start or a server
    // that exits first leaves number, and so display, empty.
    while (started && read (fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close (fds[0]);
    if (!number.empty())
    {
        display = ":" + number;
        // The connection used is closed at once; the atoms stay because the server does not reset.
        InternWindowManagerAtomsOn (display);
    }
}

PrivateXServer::~PrivateXServer() = default;

// Replaces the whole RESOURCE_MANAGER property of the first screen's root with one line, e.g.
// value "144" gives "Xft.dpi:\t144\n", so any other resources in it are gone; XSync makes the
// change reach the server before the connection closes.
bool PrivateXServer::SetXftDpi (const std::string& value) const
{
    ::Display* d = Open (display);
    if (d == nullptr)
        return false;
    const std::string resources = "Xft.dpi:\t" + value + "\n";
    XChangeProperty (d, RootWindow (d, 0), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (resources.c_str()), static_cast<int> (resources.size()));
    XSync (d, False);
    XCloseDisplay (d);
    return true;
}

std::vector<WindowInfo> WindowsOfProcess (const std::string& display, pid_t pid)
{
    std::vector<WindowInfo> found;
    ::Display* d = Open (display);
    if (d == nullptr)
        return found;
    // Starting at the root makes depth 1 mean a top-level window; the ids include namespace and
    // helper-child ids, so a program in its own PID namespace is found too.
    CollectWindows (d, DefaultRootWindow (d), XInternAtom (d, "_NET_WM_PID", False), IdsOfProcess (pid), found);
    XCloseDisplay (d);
    return found;
}

bool StartOpenbox (ChildProcess& windowManager, const std::string& display)
{
    if (::access ("/usr/bin/openbox", X_OK) != 0)
        return false;
    ChildOptions options;
    // DISPLAY aims openbox at the given display, and --sm-disable keeps it from looking for a
    // session manager.
    options.environment = {"DISPLAY=" + display};
    // A display of xvfb-run's asks for its cookie.
    if (const char* cookies = std::getenv ("XAUTHORITY"))
        options.environment.push_back (std::string ("XAUTHORITY=") + cookies);
    options.errorFile = "/dev/null";
    if (!windowManager.Start ({"/usr/bin/openbox", "--sm-disable"}, options))
        return false;
    // It has taken the display once it owns the screen's window-manager selection.
    return WaitUntil ([&] { return HasWindowManager (display); }, 10000, 50);
}

namespace
{
// A 32-bit property's values (empty when absent).
std::vector<unsigned long> LongProperty (::Display* d, ::Window window, const char* name)
{
    std::vector<unsigned long> values;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty (d, window, XInternAtom (d, name, False), 0, 1024, False, AnyPropertyType, &type, &format,
                            &count, &after, &data) == Success &&
        data != nullptr)
    {
        // Items of any type are read, but only format-32 data is kept; Xlib returns it as one
        // unsigned long per item.
        if (format == 32)
            values.assign (reinterpret_cast<unsigned long*> (data), reinterpret_cast<unsigned long*> (data) + count);
        XFree (data);
    }
    return values;
}

// The window itself when it is a client (WM_STATE set), else the client a window manager's
// frame holds.
::Window ClientOf (::Display* d, ::Window window)
{
    if (!LongProperty (d, window, "WM_STATE").empty())
        return window;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    ::Window found = 0;
    if (XQueryTree (d, window, &root, &parent, &children, &n))
    {
        // First match wins: a frame returns the client it holds; 0 when no window in the subtree
        // has WM_STATE.
        for (unsigned int i = 0; i < n && found == 0; ++i)
            found = ClientOf (d, children[i]);
        if (children != nullptr)
            XFree (children);
    }
    return found;
}
} // namespace

WindowStateNow WindowState (const std::string& display, unsigned long window)
{
    WindowStateNow state;
    ::Display* d = Open (display);
    // A display that cannot be opened gives the defaults: not iconic, not active, stackIndex -1.
    if (d == nullptr)
        return state;
    const auto wmState = LongProperty (d, window, "WM_STATE");
    const auto netState = LongProperty (d, window, "_NET_WM_STATE");
    const auto hidden = XInternAtom (d, "_NET_WM_STATE_HIDDEN", False);
    // Either the ICCCM iconic state or the EWMH hidden flag counts as minimised, so a window
    // manager's state and a WM_STATE written by hand are both seen.
    state.iconic = (!wmState.empty() && wmState[0] == IconicState) ||
                   std::find (netState.begin(), netState.end(), hidden) != netState.end();
    const auto active = LongProperty (d, DefaultRootWindow (d), "_NET_ACTIVE_WINDOW");
    state.active = !active.empty() && active[0] == window;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &n))
    {
        // Root children come bottom to top, so the index is the stacking place; a window manager
        // reparents clients into frames, hence the ClientOf check below each child. If several
        // match, the last, topmost, index stays.
        for (unsigned int i = 0; i < n; ++i)
            if (children[i] == window || ClientOf (d, children[i]) == window)
                state.stackIndex = int (i);
        if (children != nullptr)
            XFree (children);
    }
    XCloseDisplay (d);
    return state;
}

bool HasWindowManager (const std::string& display)
{
    ::Display* d = Open (display);
    if (d == nullptr)
        return false;
    // WM_S0 is the manager selection of screen 0; an owner of 0 (None) means no window manager
    // holds it.
    const bool owned = XGetSelectionOwner (d, XInternAtom (d, "WM_S0", False)) != 0;
    XCloseDisplay (d);
    return owned;
}

std::optional<WindowInfo> WindowNow (const std::string& display, pid_t pid, unsigned long id)
{
    // The tree is walked anew on each call, so the position is current; nullopt also once the
    // window is unmapped.
    for (const auto& w : WindowsOfProcess (display, pid))
        if (w.id == id)
            return w;
    return std::nullopt;
}

std::optional<WindowInfo> WaitForWindow (const std::string& display, pid_t pid, int timeoutMs)
{
    std::optional<WindowInfo> result;
    // result is set only when a window is found, so a timeout returns nullopt; front() is the
    // first window in the walk's stacking order.
    WaitUntil (
        [&]
        {
            const auto windows = WindowsOfProcess (display, pid);
            if (!windows.empty())
                result = windows.front();
            return result.has_value();
        },
        timeoutMs, 50);
    return result;
}

bool WaitForPainted (const std::string& display, unsigned long window, int timeoutMs)
{
    return WaitUntil (
        [&]
        {
            int width = 0, height = 0;
            // Read without asSeen, so a window in front of it does not count as this window having
            // painted.
            const auto pixels = GrabWindowPixels (display, window, width, height, false);
            // Any pixel differing from the first means more than one colour; an empty grab gives
            // false.
            return std::any_of (pixels.begin(), pixels.end(), [&] (auto p) { return p != pixels.front(); });
        },
        timeoutMs, 50);
}

bool WaitForStillPicture (const std::string& display, unsigned long window, int timeoutMs)
{
    std::vector<std::uint32_t> last;
    // last starts empty with size -1, so the first look can never count as still: at least two
    // grabs are needed.
    int lastWidth = -1, lastHeight = -1;
    return WaitUntil (
        [&]
        {
            int width = 0, height = 0;
            auto pixels = GrabWindowPixels (display, window, width, height, false);
            const bool painted =
                std::any_of (pixels.begin(), pixels.end(), [&] (auto p) { return p != pixels.front(); });
            // Comparing width and height too tells a 100x200 picture from a 200x100 one, whose
            // pixel vectors could be equal.
            const bool still = painted && width == lastWidth && height == lastHeight && pixels == last;
            last = std::move (pixels);
            lastWidth = width;
            lastHeight = height;
            return still;
        },
        timeoutMs, 50);
}

double ChangedShare (const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    // Sizes that differ, or two empty pictures, count as wholly changed (1.0); otherwise e.g. 1 of
    // 4 pixels differing gives 0.25.
    if (a.size() != b.size() || a.empty())
        return 1.0;
    size_t changed = 0;
    for (size_t i = 0; i < a.size(); ++i)
        changed += a[i] != b[i];
    return double (changed) / double (a.size());
}

std::vector<std::uint32_t> WaitForSettledPicture (const std::string& display, unsigned long window, double share,
                                                  int timeoutMs)
{
    std::vector<std::uint32_t> last;
    const bool settled = WaitUntil (
        [&]
        {
            int width = 0, height = 0;
            auto pixels = GrabWindowPixels (display, window, width, height);
            const bool painted =
                std::any_of (pixels.begin(), pixels.end(), [&] (auto p) { return p != pixels.front(); });
            // On the first look last is empty, so ChangedShare gives 1.0 and a share below 1
            // cannot pass before a second look.
            const bool still = painted && ChangedShare (last, pixels) <= share;
            last = std::move (pixels);
            return still;
        },
        timeoutMs, 50);
    // last is then the look that settled.
    return settled ? last : std::vector<std::uint32_t>{};
}

bool WaitForPictureChange (const std::string& display, unsigned long window, const std::vector<std::uint32_t>& before,
                           double share, int timeoutMs)
{
    return WaitUntil (
        [&]
        {
            int width = 0, height = 0;
            // A picture of another size than before, as after a resize, counts as wholly changed.
            return ChangedShare (before, GrabWindowPixels (display, window, width, height)) > share;
        },
        timeoutMs, 50);
}

bool WaitForNoWindowTitled (const std::string& display, pid_t pid, const std::string& title, int timeoutMs)
{
    return WaitUntil (
        [&]
        {
            // True when no window of the process has this title, also when the process shows no
            // window at all.
            for (const auto& window : WindowsOfProcess (display, pid))
                if (window.title == title)
                    return false;
            return true;
        },
        timeoutMs, 50);
}

std::vector<std::uint32_t> CropInUnits (const std::vector<std::uint32_t>& pixels, int width, int height, double scale,
                                        int x, int y, int areaWidth, int areaHeight)
{
    // Both edges are scaled and rounded: scale 1.5, x 10 and areaWidth 21 give columns 15 up to
    // lround (46.5) = 47 exclusive, 32 columns.
    const auto toPixels = [scale] (int units) { return (int) std::lround (units * scale); };
    std::vector<std::uint32_t> part;
    // A vector shorter than width x height gives an empty part rather than reading past its end.
    if (pixels.size() < (size_t) width * (size_t) height)
        return part;
    // The far edges are clamped to the picture and the near ones to 0, so an area wholly outside
    // gives an empty part.
    const int x1 = std::min (toPixels (x + areaWidth), width), y1 = std::min (toPixels (y + areaHeight), height);
    for (int row = std::max (toPixels (y), 0); row < y1; ++row)
        for (int column = std::max (toPixels (x), 0); column < x1; ++column)
            part.push_back (pixels[(size_t) row * (size_t) width + (size_t) column]);
    return part;
}

std::vector<std::uint32_t> GrabWindowPixels (const std::string& display, unsigned long window, int& width, int& height,
                                             bool asSeen)
{
    std::vector<std::uint32_t> pixels;
    width = height = 0;
    ::Display* d = Open (display);
    if (d == nullptr)
        return pixels;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes (d, window, &attributes))
    {
        // What a person sees: a window on the screen is read through the root window, so boxes and
        // menus in front of it appear (its own pixels are undefined where another window covers
        // it: there is no backing store). A window not wholly on the screen is read itself.
        ::Window source = window, child = 0;
        int x = 0, y = 0;
        const auto root = attributes.root;
        XWindowAttributes screen{};
        // XGetImage fails unless the rectangle lies inside the source, so only a viewable window
        // wholly on the screen is read through the root; any other is read from itself at 0,0.
        if (asSeen && window != root && attributes.map_state == IsViewable && XGetWindowAttributes (d, root, &screen) &&
            XTranslateCoordinates (d, window, root, 0, 0, &x, &y, &child) && x >= 0 && y >= 0 &&
            x + attributes.width <= screen.width && y + attributes.height <= screen.height)
            source = root;
        else
            x = y = 0;
        // A failed request returns null through the tolerant handler, leaving an empty result with
        // width and height 0.
        XImage* image = XGetImage (d, source, x, y, static_cast<unsigned> (attributes.width),
                                   static_cast<unsigned> (attributes.height), AllPlanes, ZPixmap);
        if (image != nullptr)
        {
            width = attributes.width;
            height = attributes.height;
            pixels.reserve (static_cast<size_t> (width * height));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    pixels.push_back (0xFF000000u | (static_cast<std::uint32_t> (XGetPixel (image, x, y)) & 0xFFFFFFu));
            XDestroyImage (image);
        }
    }
    XCloseDisplay (d);
    return pixels;
}

unsigned long ScreenWindow (const std::string& display)
{
    ::Display* d = Open (display);
    if (d == nullptr)
        return 0;
    // The root id is the server's, so it stays valid after this connection closes.
    const auto root = DefaultRootWindow (d);
    XCloseDisplay (d);
    return root;
}

bool InternWindowManagerAtomsOn (const std::string& display)
{
    // An empty display becomes null, as in Open.
    void* connection = zov::x11::OpenDisplayWithWindowManagerAtoms (display.empty() ? nullptr : display.c_str());
    zov::x11::CloseDisplay (connection);
    // The connection was closed above; the result tells only whether it could be opened.
    return connection != nullptr;
}
} // namespace qztest

#pragma once

#include "ChildProcess.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qztest
{
// An X server of our own (Xvfb) with a chosen DPI, so results do not depend on the test's
// display. It interns the window-manager atoms a bare server lacks.
class PrivateXServer
{
public:
    explicit PrivateXServer (int dpi = 96, const std::string& screen = "1920x1080x24");
    ~PrivateXServer();

    // ":N" once the server accepts connections; empty when it did not start.
    const std::string& Display() const { return display; }

    // Sets the desktop's Xft.dpi resource, as a desktop with scaling does.
    bool SetXftDpi (const std::string& value) const;

private:
    ChildProcess server;
    std::string display;
};

struct WindowInfo
{
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0; // on the screen
    std::string title;
    bool topLevel = true; // a child of the root window (not embedded in another program's window)
};

// The mapped windows whose _NET_WM_PID is pid (top-level or embedded in another's, not inside
// one of them), on a display (empty: $DISPLAY).
std::vector<WindowInfo> WindowsOfProcess (const std::string& display, pid_t pid);

// The process's window `id` as it stands now (a window manager may have moved it since it was
// first seen); empty once it is no longer shown.
std::optional<WindowInfo> WindowNow (const std::string& display, pid_t pid, unsigned long id);

// Polls until the process shows a window (the first mapped one, by stacking order).
std::optional<WindowInfo> WaitForWindow (const std::string& display, pid_t pid, int timeoutMs);
// Polls until the process shows no window with this title; false when one is still there.
bool WaitForNoWindowTitled (const std::string& display, pid_t pid, const std::string& title, int timeoutMs);

// The window's pixels as 0xAARRGGBB rows (alpha 0xFF), as a person sees them: windows in front of
// it (a box, a menu) included where they cover it. Empty when it cannot be read.
// asSeen false: the window's own pixels (what it drew, where nothing covers it).
std::vector<std::uint32_t> GrabWindowPixels (const std::string& display, unsigned long window, int& width, int& height,
                                             bool asSeen = true);

// Polls until the window shows what its program drew: more than one colour (before its first
// paint a window is its background alone); false when it did not within the time.
bool WaitForPainted (const std::string& display, unsigned long window, int timeoutMs);
// Polls until the window has painted and two looks in a row (50 ms apart) show the same picture
// at the same size: what a change the test waited for drew has reached the screen.
// False when it still changed at the end of the time (an animation never holds still).
bool WaitForStillPicture (const std::string& display, unsigned long window, int timeoutMs);

// Share of pixels that differ between two pictures of the same size (1 when the sizes differ).
double ChangedShare (const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);
// Polls until the window has painted and two looks in a row (50 ms apart, as seen) differ in at
// most `share` of their pixels: drawn, an animation in a small part of it aside. The last look;
// empty when it did not settle within the time.
std::vector<std::uint32_t> WaitForSettledPicture (const std::string& display, unsigned long window, double share,
                                                  int timeoutMs);
// Polls until more than `share` of the window's picture (as seen) differs from `before`: another
// page that replaced the one in `before` has been drawn (a window's frame is drawn whole). False
// when it did not within the time.
bool WaitForPictureChange (const std::string& display, unsigned long window, const std::vector<std::uint32_t>& before,
                           double share, int timeoutMs);

// The part of a grabbed picture (width x height, row by row) that an area given in the window's
// own units covers, at the window's scale; clipped to the picture.
std::vector<std::uint32_t> CropInUnits (const std::vector<std::uint32_t>& pixels, int width, int height, double scale,
                                        int x, int y, int areaWidth, int areaHeight);

// The root window of the display's first screen: grabbed, it is the whole screen as a person
// sees it, every program's windows included. 0 when the display cannot be opened.
unsigned long ScreenWindow (const std::string& display);

// Writes the window's picture as a PNG file; false when it cannot.
bool SaveWindowPng (const std::string& display, unsigned long window, const std::string& pngPath);

// Makes a failed X request (a window that vanished meanwhile) an error result instead of the
// end of the test process. Every display the kit opens calls it.
void TolerateXErrors();

// Whether a window manager runs on the display (it owns the first screen's WM_S0 selection).
bool HasWindowManager (const std::string& display);

// Interns the atoms JUCE expects from a window manager on the display (idempotent).
bool InternWindowManagerAtomsOn (const std::string& display);

// Starts openbox on the display; true once it has taken it. False when it is not installed or
// did not take the display.
bool StartOpenbox (ChildProcess& windowManager, const std::string& display);

// A top-level window as the desktop sees it now.
struct WindowStateNow
{
    bool iconic = false; // WM_STATE Iconic, or _NET_WM_STATE_HIDDEN (minimised)
    bool active = false; // the window manager's _NET_ACTIVE_WINDOW
    int stackIndex = -1; // among the screen's top-level windows, bottom first (-1: not there)
};
WindowStateNow WindowState (const std::string& display, unsigned long window);
} // namespace qztest

#include "CoverWindow.h"

#include "ChildProcess.h"
#include "XServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace qztest
{
namespace
{
constexpr unsigned long kColour = 0xFF00FF; // a magenta no program of ours paints

Display* Connection (void* connection)
{
    return static_cast<Display*> (connection);
}
} // namespace

CoverWindow::CoverWindow (const std::string& display, int screenX, int screenY, int areaWidth, int areaHeight)
    : x (screenX)
    , y (screenY)
    , width (areaWidth)
    , height (areaHeight)
{
    TolerateXErrors();
    auto* opened = XOpenDisplay (display.empty() ? nullptr : display.c_str());
    if (opened == nullptr)
        return;
    connection = opened;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = kColour;
    window = XCreateWindow (opened, DefaultRootWindow (opened), x, y, (unsigned) width, (unsigned) height, 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
}

CoverWindow::~CoverWindow()
{
    if (connection == nullptr)
        return;
    XDestroyWindow (Connection (connection), window);
    XCloseDisplay (Connection (connection));
}

int CoverWindow::PixelsLeft() const
{
    if (connection == nullptr)
        return -1;
    auto* display = Connection (connection);
    auto* image =
        XGetImage (display, DefaultRootWindow (display), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return -1;
    int left = 0;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            left += (XGetPixel (image, column, row) & 0xFFFFFFu) == kColour ? 1 : 0;
    XDestroyImage (image);
    return left;
}

double CoverWindow::CoverAndTimeRepaint (int coveredMs, int limitMs,
                                         const std::function<void (double waitedMs)>& whileWaiting)
{
    if (connection == nullptr)
        return limitMs;
    auto* display = Connection (connection);
    XMapRaised (display, window);
    XSync (display, False);
    std::this_thread::sleep_for (std::chrono::milliseconds (coveredMs));
    XUnmapWindow (display, window);
    XSync (display, False);
    return TimeRepaint (limitMs, whileWaiting);
}

double CoverWindow::UncoverHeldAndTimeRepaint (const std::function<bool()>& held, int waitMs, int limitMs,
                                               const std::function<void (double waitedMs)>& whileWaiting)
{
    if (connection == nullptr)
        return -1;
    auto* display = Connection (connection);
    // Said twice, 10 ms apart: a wait that began before the grab, whose reply had come, has ended
    // by then; any wait for a reply begun since is held.
    bool saidBefore = false;
    const auto heldTwice = [&]
    {
        const bool now = held();
        const bool twice = now && saidBefore;
        saidBefore = now;
        return twice;
    };
    bool heldThroughout = false;
    XGrabServer (display);
    XSync (display, False);
    if (WaitUntil (heldTwice, waitMs, 10))
    {
        XMapRaised (display, window);
        XUnmapWindow (display, window);
        XSync (display, False);
        // The expose may wake the waiting thread for a moment (its reader takes it in and waits
        // on): it is back in its wait soon after.
        heldThroughout = WaitUntil (held, waitMs, 1);
    }
    // Always let the other clients go: they (the test's own other connections too) wait till then.
    XUngrabServer (display);
    XSync (display, False);
    const auto waited = TimeRepaint (limitMs, whileWaiting);
    return heldThroughout ? waited : -1;
}

double CoverWindow::TimeRepaint (int limitMs, const std::function<void (double waitedMs)>& whileWaiting) const
{
    using Clock = std::chrono::steady_clock;
    const auto uncoveredAt = Clock::now();
    const auto waited = [&] { return std::chrono::duration<double, std::milli> (Clock::now() - uncoveredAt).count(); };
    while (PixelsLeft() != 0 && waited() < limitMs)
    {
        if (whileWaiting)
            whileWaiting (waited());
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return std::min (waited(), (double) limitMs);
}
} // namespace qztest

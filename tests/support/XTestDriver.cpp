#include "XTestDriver.h"

#include "XServer.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace qztest
{
namespace
{
Display* D (void* c)
{
    return static_cast<Display*> (c);
}
} // namespace

XTestDriver::XTestDriver (const std::string& display)
{
    TolerateXErrors();
    connection = XOpenDisplay (display.empty() ? nullptr : display.c_str());
    int event = 0, error = 0, major = 0, minor = 0;
    if (connection != nullptr && !XTestQueryExtension (D (connection), &event, &error, &major, &minor))
    {
        XCloseDisplay (D (connection));
        connection = nullptr;
    }
}

XTestDriver::~XTestDriver()
{
    if (connection != nullptr)
        XCloseDisplay (D (connection));
}

void XTestDriver::SetWindow (unsigned long window, double windowScale)
{
    target = window;
    scale = windowScale;
}

void XTestDriver::ScreenPoint (int x, int y, int& screenX, int& screenY) const
{
    int originX = 0, originY = 0;
    if (target != 0)
    {
        ::Window child = 0;
        XTranslateCoordinates (D (connection), target, DefaultRootWindow (D (connection)), 0, 0, &originX, &originY,
                               &child);
    }
    screenX = originX + static_cast<int> (std::lround (x * scale));
    screenY = originY + static_cast<int> (std::lround (y * scale));
}

void XTestDriver::Move (int x, int y)
{
    if (connection == nullptr)
        return;
    int sx = 0, sy = 0;
    ScreenPoint (x, y, sx, sy);
    XTestFakeMotionEvent (D (connection), -1, sx, sy, CurrentTime);
    Sync();
}

void XTestDriver::Press (int button)
{
    if (connection == nullptr)
        return;
    XTestFakeButtonEvent (D (connection), static_cast<unsigned> (button), True, CurrentTime);
    Sync();
}

void XTestDriver::Release (int button)
{
    if (connection == nullptr)
        return;
    XTestFakeButtonEvent (D (connection), static_cast<unsigned> (button), False, CurrentTime);
    Sync();
}

void XTestDriver::Click (int x, int y, int button)
{
    // A hand's click: it comes to rest on the point, holds the button down for a moment and lets
    // go. The pauses are its pace (the toolkit's menus poll the buttons and miss a press shorter
    // than their poll); nothing waits for the program afterwards.
    Move (x, y);
    Pause (30);
    Press (button);
    Pause (30);
    Release (button);
    Sync();
}

void XTestDriver::Drag (int fromX, int fromY, int toX, int toY, int steps)
{
    // A drag is a movement in time, as a hand makes it: the pauses are its pace.
    Move (fromX, fromY);
    Pause (30);
    Press (1);
    for (int i = 1; i <= steps; ++i)
    {
        Move (fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
        Pause (20);
    }
    // Rest over the target before letting go.
    Pause (150);
    Release (1);
    Sync();
}

void XTestDriver::Key (const std::string& keysymName)
{
    if (connection == nullptr)
        return;
    const KeySym sym = XStringToKeysym (keysymName.c_str());
    const KeyCode code = XKeysymToKeycode (D (connection), sym);
    if (code == 0)
        return;
    // A keysym on the shifted level of its key needs shift held.
    const bool shifted = XkbKeycodeToKeysym (D (connection), code, 0, 0) != sym &&
                         XkbKeycodeToKeysym (D (connection), code, 0, 1) == sym;
    const KeyCode shift = XKeysymToKeycode (D (connection), XK_Shift_L);
    if (shifted)
        XTestFakeKeyEvent (D (connection), shift, True, CurrentTime);
    XTestFakeKeyEvent (D (connection), code, True, CurrentTime);
    XTestFakeKeyEvent (D (connection), code, False, CurrentTime);
    if (shifted)
        XTestFakeKeyEvent (D (connection), shift, False, CurrentTime);
    Sync();
}

void XTestDriver::KeyEvent (const std::string& keysymName, bool press)
{
    if (connection == nullptr)
        return;
    const KeyCode code = XKeysymToKeycode (D (connection), XStringToKeysym (keysymName.c_str()));
    if (code == 0)
        return;
    XTestFakeKeyEvent (D (connection), code, press ? True : False, CurrentTime);
    Sync();
}

void XTestDriver::Type (const std::string& text)
{
    for (const char c : text)
    {
        if (c == ' ')
            Key ("space");
        else if (c == '\n')
            Key ("Return");
        else
        {
            char name[2] = {c, 0};
            // Punctuation has long keysym names; Latin-1 keysyms equal their code.
            const KeySym sym = static_cast<KeySym> (static_cast<unsigned char> (c));
            const char* symName = XKeysymToString (sym);
            Key (symName != nullptr ? symName : name);
        }
    }
}

void XTestDriver::Sync()
{
    if (connection != nullptr)
        XSync (D (connection), False);
}

void XTestDriver::Pause (int milliseconds)
{
    Sync();
    std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
}
} // namespace qztest

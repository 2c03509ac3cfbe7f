#pragma once

#include <string>

namespace qztest
{
// Drives another program's window through the X server (XTest), as a person would: the
// pointer and the keyboard go through the server, so the program sees real events. Positions
// are in the window's own units; they are multiplied by its scale and offset by its place.
// Every call returns once the server has taken its events; none waits for the program.
class XTestDriver
{
public:
    // Opens its own connection to the display (empty: $DISPLAY).
    explicit XTestDriver (const std::string& display = {});
    ~XTestDriver();
    XTestDriver (const XTestDriver&) = delete;
    XTestDriver& operator= (const XTestDriver&) = delete;

    bool IsOpen() const { return connection != nullptr; }

    // The window that positions refer to, and how many screen pixels one of its units covers.
    void SetWindow (unsigned long window, double scale = 1.0);

    void Move (int x, int y);
    void Click (int x, int y, int button = 1);
    void Drag (int fromX, int fromY, int toX, int toY, int steps = 10);
    void Press (int button);
    void Release (int button);

    // One key by its keysym name ("Escape", "Return", "Tab", "a"), pressed and released.
    void Key (const std::string& keysymName);
    // Each printable ASCII character as its key (with shift where the keyboard needs it).
    void Type (const std::string& text);
    // One key by its keysym name held down or let go, for chords and timed sequences ("Control_L",
    // "Shift_L", "a"); nothing is added to it.
    void KeyDown (const std::string& keysymName) { KeyEvent (keysymName, true); }
    void KeyUp (const std::string& keysymName) { KeyEvent (keysymName, false); }

    // Returns once the server has taken everything sent so far: the program receives it in that
    // order. What the program then does is the test's to wait for (a window, a log line, a file).
    void Sync();
    // Sync, then lets the time pass: a gesture's pace, or a time that must pass for the test's
    // point (a menu that stays open). Never a wait for the program: wait on what it does.
    void Pause (int milliseconds);

private:
    void ScreenPoint (int x, int y, int& screenX, int& screenY) const;
    void KeyEvent (const std::string& keysymName, bool press);

    void* connection = nullptr;
    unsigned long target = 0;
    double scale = 1.0;
};
} // namespace qztest

#pragma once

#include <functional>
#include <string>

namespace qztest
{
// A window of the caller's own (another client, as a person's other program) over an area of the
// screen, mapped and unmapped again. The windows under it have no background of their own, so
// the area keeps the cover's colour until their program paints it: read back from the screen,
// that tells when it was painted again.
class CoverWindow
{
public:
    // The area in screen pixels, on a display (empty: $DISPLAY).
    CoverWindow (const std::string& display, int x, int y, int width, int height);
    ~CoverWindow();
    CoverWindow (const CoverWindow&) = delete;
    CoverWindow& operator= (const CoverWindow&) = delete;

    bool IsOpen() const { return connection != nullptr; }

    // How many pixels of the area show the cover's colour on the screen; -1 when unreadable.
    int PixelsLeft() const;

    // Covers the area for coveredMs, uncovers it and reads it back until it is painted again:
    // the milliseconds from the uncovering to then, at most limitMs (then it is still not).
    // whileWaiting is called with the time waited so far between reads.
    double CoverAndTimeRepaint (int coveredMs, int limitMs,
                                const std::function<void (double waitedMs)>& whileWaiting = {});

    // As CoverAndTimeRepaint, with the cover mapped and unmapped at once while the X server
    // serves this connection alone (a server grab: every other client's requests wait). Before
    // the cover is mapped it waits (up to waitMs) for `held` to say so twice in a row, 10 ms apart,
    // and after it is unmapped for it to say so again: e.g. that a program waits
    // for a reply to a request the grab holds back, so that the uncovering's expose reaches it
    // ahead of that reply. -1 when `held` never said so, or no longer did once uncovered (then
    // the expose may have come after the reply; the area is repainted all the same).
    double UncoverHeldAndTimeRepaint (const std::function<bool()>& held, int waitMs, int limitMs,
                                      const std::function<void (double waitedMs)>& whileWaiting = {});

private:
    double TimeRepaint (int limitMs, const std::function<void (double waitedMs)>& whileWaiting) const;

    void* connection = nullptr;
    unsigned long window = 0;
    int x, y, width, height;
};
} // namespace qztest

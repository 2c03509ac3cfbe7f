/*
 * Keeps the interval and a paused flag, so that a tick can stop the timer while the preview is
 * hidden and the preview's next paint can restart it.
 */
#include "PreviewAnimation.h"

namespace zov::sarvik
{
PreviewAnimation::PreviewAnimation (juce::Component& c)
    : preview (c)
{
}

PreviewAnimation::~PreviewAnimation()
{
    stopTimer();
}

void PreviewAnimation::StartAnimation (int intervalMs)
{
    interval = intervalMs;
    pausedUnseen = false;
    startTimer (intervalMs);
}

void PreviewAnimation::StopAnimation()
{
    pausedUnseen = false;
    stopTimer();
}

bool PreviewAnimation::PauseWhenUnseen()
{
    // Without a peer the preview is in no window at all, so it keeps ticking.
    if (preview.getPeer() == nullptr || preview.isShowing())
        return false;
    stopTimer();
    pausedUnseen = true;
    return true;
}

void PreviewAnimation::ResumeWhenSeen()
{
    if (!pausedUnseen)
        return;
    pausedUnseen = false;
    startTimer (interval);
}
} // namespace zov::sarvik

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::sarvik
{
// The timer of an animated preview, which runs only while the preview can be seen. The toolkit
// tells a component nothing when an ancestor is hidden or the window is minimised, so each tick
// asks: a preview that sits in a window but is not showing stops its timer without rendering,
// and its next paint (which only comes once it is visible again) starts it again.
class PreviewAnimation : public juce::Timer
{
public:
    explicit PreviewAnimation (juce::Component& preview);
    ~PreviewAnimation() override;

    // Starts (or restarts) the animation at the given interval.
    void StartAnimation (int intervalMs);
    // Stops it for good: a later paint does not start it again.
    void StopAnimation();

    bool IsPausedUnseen() const { return pausedUnseen; }

protected:
    // For the start of each tick: true when the tick must do nothing because the preview is in a
    // window but not shown; the timer is then stopped until the next paint.
    bool PauseWhenUnseen();
    // For the preview's paint: resumes a timer that was paused by PauseWhenUnseen.
    void ResumeWhenSeen();

private:
    juce::Component& preview;
    int interval = 0;
    bool pausedUnseen = false;
};
} // namespace zov::sarvik

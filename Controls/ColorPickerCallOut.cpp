/*
 * Shows a ColorPicker in a modal call-out box through a heap callback object that owns both the
 * picker and the box. A 200 ms timer asks a foreground probe whether another program is in front,
 * and dismisses the box when it is. A close with result 0 reaches the picker's onDismissed.
 */
#include "ColorPickerCallOut.h"

namespace zov
{
namespace
{
ColorPickerCallOutBoxCallback::ForegroundProbe& installedProbe()
{
    static ColorPickerCallOutBoxCallback::ForegroundProbe probe;
    return probe;
}
} // namespace

void ColorPickerCallOutBoxCallback::SetForegroundProbe (ForegroundProbe p)
{
    // Each callback copies the probe in its constructor, so only call-outs created after this call
    // use the new one.
    installedProbe() = std::move (p);
}

ColorPickerCallOutBoxCallback::ColorPickerCallOutBoxCallback (ColorPicker* picker, const juce::Rectangle<int>& area,
                                                              juce::Component* parent)
    : content (picker)
    , callout (*content, area, parent)
    , probe (installedProbe())
{
    callout.setVisible (true);
    // The manager is given this callback and deletes it when the modal state ends, which also
    // destroys the box and then the picker.
    callout.enterModalState (true, this, false);
    startTimer (200);
}

ColorPickerCallOutBoxCallback::~ColorPickerCallOutBoxCallback()
{
    stopTimer();
}

void ColorPickerCallOutBoxCallback::modalStateFinished (int result)
{
    if (result == 0 && content != nullptr && content->onDismissed)
        content->onDismissed();
}

void ColorPickerCallOutBoxCallback::timerCallback()
{
    // An empty probe falls back to asking whether this process is not in the foreground.
    const bool anotherInFront = probe ? probe() : !juce::Process::isForegroundProcess();
    if (anotherInFront)
        callout.dismiss();
}

juce::CallOutBox& ShowColorPickerCallOut (ColorPicker* picker, const juce::Rectangle<int>& area,
                                          juce::Component* parent)
{
    return (new ColorPickerCallOutBoxCallback (picker, area, parent))->GetCallOutBox();
}
} // namespace zov

#pragma once

#include "ColorPicker.h"

#include <functional>
#include <memory>

namespace zov
{
// Shows a picker in a call-out box, closes the box when another program comes to the front,
// and reports a close without a choice (result 0) through the picker's onDismissed. The modal
// component manager deletes this object when the box's modal state ends.
class ColorPickerCallOutBoxCallback : public juce::ModalComponentManager::Callback, private juce::Timer
{
public:
    // Answers whether a window of another program is in the foreground.
    using ForegroundProbe = std::function<bool()>;

    ColorPickerCallOutBoxCallback (ColorPicker* picker, const juce::Rectangle<int>& area, juce::Component* parent);
    ~ColorPickerCallOutBoxCallback() override;

    void modalStateFinished (int result) override;

    juce::CallOutBox& GetCallOutBox() { return callout; }

    // The probe every new call-out uses; empty restores the default, which follows whether any
    // of our windows has the keyboard focus.
    static void SetForegroundProbe (ForegroundProbe probe);

private:
    void timerCallback() override;

    std::unique_ptr<ColorPicker> content;
    juce::CallOutBox callout;
    ForegroundProbe probe;
};

juce::CallOutBox& ShowColorPickerCallOut (ColorPicker* picker, const juce::Rectangle<int>& area,
                                          juce::Component* parent);
} // namespace zov

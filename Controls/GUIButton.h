#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zov
{
// The program's push button: primary (blue) or secondary (teal), active or inactive (grey,
// clicks ignored). Its three state pictures are composed with the text baked in.
class GUIButton : public juce::Component, public juce::Button::Listener
{
public:
    GUIButton (const juce::String& text, bool primary, bool active);
    ~GUIButton() override;

    std::function<void()> onClick;

    void SetActive (bool shouldBeActive);
    bool IsActive() const { return active; }
    void SetText (const juce::String& text);
    // Whether a click gives the button the keyboard focus (so Return and space click it).
    void SetTakesKeyboardFocus (bool takes) { inner.setWantsKeyboardFocus (takes); }
    juce::String GetText() const { return inner.getButtonText(); }

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button*) override;

    // Page background, cap at its own width, body stretched over the rest, text fitted on top.
    static juce::Image ComposeButtonImage (const juce::Image& cap, const juce::Image& body, juce::Rectangle<int> area,
                                           const juce::String& text);

    // How often the pictures were composed; lets owners and tests see redundant work.
    int GetComposeCount() const { return composeCount; }

private:
    void composePictures();

    juce::ImageButton inner;
    bool primary;
    bool active;
    int composeCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUIButton)
};
} // namespace zov

#pragma once

#include "KeyButton.h"

#include <Controls/SharedLookAndFeels.h>

namespace zov
{
// The two-option switch of the custom macro page: "Single key" or "Multiple keys", split by a
// slant. The mode changes when the button's change message arrives, and the switch then tells
// its own listeners (also when the active option is clicked again).
class KeyButtonsComponent : public juce::Component, public juce::ChangeListener, public juce::ChangeBroadcaster
{
public:
    explicit KeyButtonsComponent (bool singleKey);
    ~KeyButtonsComponent() override;

    bool IsSingleKeyMode() const { return singleKeyMode; }

    KeyButton& GetSingleKeyButton() { return singleButton; }
    KeyButton& GetMultipleKeysButton() { return multipleButton; }
    const juce::Label& GetSingleCaption() const { return singleCaption; }
    const juce::Label& GetMultipleCaption() const { return multipleCaption; }

    void paint (juce::Graphics&) override {}
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void ShowMode (bool single);

    MultilineLabelLookAndFeel captionFeel;
    KeyButton singleButton, multipleButton;
    juce::Label singleCaption, multipleCaption;
    bool singleKeyMode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyButtonsComponent)
};
} // namespace zov

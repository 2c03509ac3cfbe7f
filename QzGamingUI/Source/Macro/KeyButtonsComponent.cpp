/*
 * Builds the slanted two-option switch from two rotated KeyButtons, with captions over them that
 * let clicks through. A press on either button arrives here as a change message. The message sets
 * the mode from the sender, recolours the captions and passes the change on to this component's
 * own listeners.
 */
#include "KeyButtonsComponent.h"

#include <Controls/ControlSeams.h>

namespace zov
{
namespace
{
// The angle is in radians and both buttons share it, so their edges stay parallel.
constexpr float kSlant = -0.87f;
const juce::Colour kActive (0xffffffff), kInactive (0xffbdbdbd);
} // namespace

KeyButtonsComponent::KeyButtonsComponent (bool singleKey)
    : singleKeyMode (singleKey)
{
    setSize (242, 36);

    // Two rotated rectangles meet along the slant from (105, 0) to about (148, 36); the
    // multiple-keys button lies in front and takes the clicks where they overlap.
    singleButton.setBounds (-100, 0, 205, 300);
    singleButton.setComponentID ("keybutton1");
    singleButton.setTransform (juce::AffineTransform::rotation (kSlant, 0.0f, 0.0f));
    multipleButton.setBounds (105, 0, 137, 300);
    multipleButton.setComponentID ("keybutton2");
    multipleButton.setTransform (juce::AffineTransform::rotation (kSlant, 105.0f, 0.0f));
    for (auto* button : {&singleButton, &multipleButton})
    {
        addAndMakeVisible (*button);
        button->addChangeListener (this);
    }
    // The pressed marks start out matching the mode; any later change message clears both of them.
    singleButton.SetPressed (singleKey);
    multipleButton.SetPressed (!singleKey);

    const auto font = ControlSeams::GetInterfaceFont (20.0f);
    const std::pair<juce::Label*, juce::Point<int>> captions[] = {{&singleCaption, {60, 16}},
                                                                  {&multipleCaption, {182, 16}}};
    singleCaption.setText (TRANS ("Single key"), juce::dontSendNotification);
    multipleCaption.setText (TRANS ("Multiple keys"), juce::dontSendNotification);
    for (const auto& [label, centre] : captions)
    {
        label->setSize (137, 36);
        label->setCentrePosition (centre);
        label->setFont (font);
        label->setJustificationType (juce::Justification::centred);
        // A scale of 1 keeps the captions from being squeezed horizontally.
        label->setMinimumHorizontalScale (1.0f);
        label->setLookAndFeel (&captionFeel);
        // Clicks pass through the captions to the rotated buttons beneath them.
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }
    ShowMode (singleKey);
}

KeyButtonsComponent::~KeyButtonsComponent()
{
    // The labels drop their pointer to captionFeel before anything is torn down.
    singleCaption.setLookAndFeel (nullptr);
    multipleCaption.setLookAndFeel (nullptr);
    singleButton.removeChangeListener (this);
    multipleButton.removeChangeListener (this);
}

void KeyButtonsComponent::ShowMode (bool single)
{
    singleCaption.setColour (juce::Label::textColourId, single ? kActive : kInactive);
    multipleCaption.setColour (juce::Label::textColourId, single ? kInactive : kActive);
}

void KeyButtonsComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &singleButton || source == &multipleButton)
    {
        singleKeyMode = source == &singleButton;
        ShowMode (singleKeyMode);
        // The message is sent even when the mode did not change.
        sendChangeMessage();
    }
    // This runs for any sender, so a button shows as pressed only until its message arrives.
    singleButton.SetPressed (false);
    multipleButton.SetPressed (false);
}
} // namespace zov

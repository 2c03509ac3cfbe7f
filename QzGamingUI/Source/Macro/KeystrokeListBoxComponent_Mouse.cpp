/*
 * Lists a key combination with at most one row per class: classes below 4 are modifiers and class
 * 4 is the main key. UpdateKey edits classes and mainKeyEvent. The list box then rebuilds each row
 * as a new item that shows a key's display name.
 */
#include "KeystrokeListBoxComponent_Mouse.h"

#include <Common/Interface/KeyCodes.h>

namespace zov
{
KeystrokeListBoxItem_Mouse::KeystrokeListBoxItem_Mouse (const sarvik::MacroEvent& e)
    : event (e)
{
    label.setLookAndFeel (&feel);
    label.setJustificationType (juce::Justification::centred);
    label.setText (sarvik::GetKeyDisplayName (static_cast<int> (event.Data)), juce::dontSendNotification);
    // The 36-pixel label sits at the top of a 52-pixel item, which leaves a gap under each row.
    label.setBounds (0, 0, 210, 36);
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
    setSize (210, 52);
}

KeystrokeListBoxItem_Mouse::~KeystrokeListBoxItem_Mouse()
{
    label.setLookAndFeel (nullptr);
}

void KeystrokeListBoxComponent_Mouse::CustomScrollBarLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&,
                                                                                 int x, int y, int width, int height,
                                                                                 bool isScrollbarVertical,
                                                                                 int thumbStartPosition, int thumbSize,
                                                                                 bool isMouseOver, bool isMouseDown)
{
    const auto thumb = isScrollbarVertical ? juce::Rectangle<int> (x, thumbStartPosition, width, thumbSize)
                                           : juce::Rectangle<int> (thumbStartPosition, y, thumbSize, height);
    // Only the thumb is drawn, with one colour each for pressed, hovered and idle; the track is
    // left empty.
    g.setColour (juce::Colour (isMouseDown ? 0xff006a99 : isMouseOver ? 0xff008dcc : 0xff00b1ff));
    g.fillRect (thumb);
}

KeystrokeListBoxComponent_Mouse::KeystrokeListBoxComponent_Mouse()
{
    listBox.setModel (this);
    listBox.setRowHeight (52);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colour (0));
    listBox.setLookAndFeel (&scrollFeel);
    addAndMakeVisible (listBox);
    setSize (210, 468);
}

KeystrokeListBoxComponent_Mouse::~KeystrokeListBoxComponent_Mouse()
{
    // The model is detached first, since listBox outlives this body and must not call back into
    // the model.
    listBox.setModel (nullptr);
    listBox.setLookAndFeel (nullptr);
}

void KeystrokeListBoxComponent_Mouse::UpdateKey (const sarvik::MacroEvent& event)
{
    const int key = static_cast<int> (event.Data);
    const int keyClass = sarvik::GetModifierClass (key);
    // A modifier key toggles its class, so pressing it again removes its row.
    if (keyClass < 4)
    {
        if (classes.count (keyClass) != 0)
            classes.erase (keyClass);
        else
            classes.insert (keyClass);
    }
    else if (event.Data == mainKeyEvent.Data)
    {
        classes.erase (4);
        mainKeyEvent = {2, 0};
    }
    else
    {
        // Any other key replaces the main key, so there is at most one main row.
        classes.insert (4);
        mainKeyEvent = event;
    }
    listBox.updateContent();
}

void KeystrokeListBoxComponent_Mouse::Clear()
{
    classes.clear();
    mainKeyEvent = {2, 0};
    listBox.updateContent();
}

void KeystrokeListBoxComponent_Mouse::resized()
{
    listBox.setBounds (getLocalBounds());
}

int KeystrokeListBoxComponent_Mouse::getNumRows()
{
    return static_cast<int> (classes.size());
}

juce::Component* KeystrokeListBoxComponent_Mouse::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // The list box leaves the old row component to the model to delete; a fresh one is built every
    // time.
    delete existing;
    // Rows past the last class get no component.
    if (row < 0 || row >= static_cast<int> (classes.size()))
        return nullptr;
    const int keyClass = *std::next (classes.begin(), row);
    // A modifier row names its class by the generic key: CTRL, SHIFT, ALT, WIN.
    static constexpr uint32_t classKeys[] = {0x11, 0x10, 0x12, 0x5B};
    const sarvik::MacroEvent event = keyClass == 4 ? mainKeyEvent : sarvik::MacroEvent{1, classKeys[keyClass]};
    return new KeystrokeListBoxItem_Mouse (event);
}
} // namespace zov

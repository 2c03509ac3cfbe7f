// Stand-in until the macro editor's row lands: the interface the mouse pages use, nothing more.
#pragma once

#include <Common/Sarvik/MacroSet.h>
#include <Controls/ControlSeams.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A macro row that holds a copy of its record, a kind byte and its list index. A mouse drag raises
// its dragging flag and broadcasts a change, and StartFirstRequestedRowDrag later clears the flag.
class MacroListComponent_Mouse : public juce::Component, public juce::ChangeBroadcaster
{
public:
    // Popup menus drawn with this look fill black, take a one-pixel border and use the 24-point
    // interface font.
    class CustomPopUpMenuLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override
        {
            g.fillAll (juce::Colours::black);
            g.setColour (juce::Colour (0xff003345));
            g.drawRect (0, 0, width, height, 1);
        }
        juce::Font getPopupMenuFont() override { return zov::ControlSeams::GetInterfaceFont (24.0f); }
    };

    MacroListComponent_Mouse (const zov::sarvik::MacroSet& r, uint8_t k)
        : record (r),
          kind (k)
    {
    }

    // Both callbacks receive the row's index and a reference to the row's own record. An empty
    // callback means Edit does nothing.
    std::function<void (int, zov::sarvik::MacroSet&)> editCallback;
    std::function<void (int, zov::sarvik::MacroSet&)> deleteCallback;

    void SetIndex (int i) { index = i; }
    int GetIndex() const { return index; }
    // Returns a copy, so changes to the result leave the row's record unchanged.
    zov::sarvik::MacroSet GetMacroSet() const { return record; }
    uint8_t GetKind() const { return kind; }
    bool IsDragging() const { return dragging; }
    void SetDragging (bool d) { dragging = d; }
    void Edit()
    {
        if (editCallback)
            editCallback (index, record);
    }

    // Every drag event, not just the first, sets the flag and sends a message. JUCE coalesces
    // pending change messages and delivers them asynchronously.
    void mouseDrag (const juce::MouseEvent&) override
    {
        dragging = true;
        sendChangeMessage();
    }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0x66003246));
        g.setColour (juce::Colours::white);
        g.setFont (zov::ControlSeams::GetInterfaceFont (18.0f));
        // The text is inset 58 pixels from the left and centred vertically.
        g.drawText (zov::sarvik::GetMacroDisplayName (record.MacroType, record.PredefinedMacroID, record.Name),
                    getLocalBounds().withTrimmedLeft (58), juce::Justification::centredLeft);
    }

private:
    zov::sarvik::MacroSet record;
    uint8_t kind;
    // Stays 0 until SetIndex is called, and this value is what the callbacks receive.
    int index = 0;
    bool dragging = false;
};

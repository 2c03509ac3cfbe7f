#include "MacroListComponent_Mouse.h"

#include "MacroArt.h"

#include <Controls/ControlSeams.h>
#include <Controls/PointerMenu.h>

namespace zov
{
void MacroListComponent_Mouse::CustomPopUpMenuLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width,
                                                                                    int height)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colour (0xff003345));
    g.drawRect (0, 0, width, height, 1);
}

juce::Font MacroListComponent_Mouse::CustomPopUpMenuLookAndFeel::getPopupMenuFont()
{
    return ControlSeams::GetInterfaceFont (24.0f);
}

MacroListComponent_Mouse::MacroListComponent_Mouse (const sarvik::MacroSet& macro, uint8_t rowKind)
    : record (macro)
    , kind (rowKind)
{
    showMenu = [this] (juce::PopupMenu& m, std::function<void (int)> chosen)
    { ShowMenuBesidePointer (m, this, std::move (chosen)); };

    icon = MacroArt::Get (MacroPictureId::RowIcon);
    body = MacroArt::Get (MacroPictureId::RowBody);

    nameLabel.setFont (ControlSeams::GetInterfaceFont (20.0f));
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    nameLabel.setInterceptsMouseClicks (false, false);
    ShowDisplayName();
    addAndMakeVisible (nameLabel);
    setSize (324, 40);
}

MacroListComponent_Mouse::~MacroListComponent_Mouse() = default;

void MacroListComponent_Mouse::SetIndex (int newIndex)
{
    index = newIndex;
    repaint();
}

void MacroListComponent_Mouse::SetDragging (bool shouldDrag)
{
    dragging = shouldDrag;
    repaint();
}

void MacroListComponent_Mouse::ShowMacroSet (const sarvik::MacroSet& newRecord)
{
    record = newRecord;
    ShowDisplayName();
}

void MacroListComponent_Mouse::ShowDisplayName()
{
    // The row holds one line: a name with line breaks (written by hand into the file, or read
    // from a mouse) is shown with spaces, so it is not cut through the middle of two lines.
    const auto name = sarvik::GetMacroDisplayName (record.MacroType, record.PredefinedMacroID, record.Name);
    nameLabel.setText (juce::StringArray::fromLines (name).joinIntoString (" "), juce::dontSendNotification);
}

void MacroListComponent_Mouse::mouseDown (const juce::MouseEvent& event)
{
    if (!event.mods.isRightButtonDown())
        return;

    // The menu's items are copied into its window: the row may be gone when the choice comes.
    juce::PopupMenu menu;
    if (onEdit)
        menu.addItem (MenuEdit, TRANS ("Edit"));
    if (onDelete)
        menu.addItem (MenuDelete, TRANS ("Delete"));
    menu.setLookAndFeel (&menuFeel);

    showMenu (menu,
              [self = juce::Component::SafePointer<MacroListComponent_Mouse> (this)] (int chosen)
              {
                  if (self != nullptr)
                      self->MenuItemChosen (chosen);
              });
}

void MacroListComponent_Mouse::MenuItemChosen (int chosen)
{
    // The owner may delete this row from a callback. Everything they need is copied to the
    // stack first, and the row is touched afterwards only when it still exists.
    const juce::Component::BailOutChecker checker (this);
    auto copy = record;
    const int at = index;
    if (chosen == MenuEdit && onEdit)
    {
        const auto callback = onEdit;
        const auto given = copy;
        callback (at, copy);
        // A change made by the callback is taken over; an owner that changed the row itself
        // meanwhile keeps its change.
        if (checker.shouldBailOut() || copy == given)
            return;
        record = copy;
        ShowDisplayName();
    }
    else if (chosen == MenuDelete && onDelete)
    {
        const auto callback = onDelete;
        callback (at, copy);
    }
}

void MacroListComponent_Mouse::mouseDrag (const juce::MouseEvent&)
{
    dragging = true;
    repaint();
    sendChangeMessage();
}

void MacroListComponent_Mouse::paint (juce::Graphics& g)
{
    g.drawImage (icon, juce::Rectangle<float> (0.0f, 0.0f, 50.0f, (float) getHeight()),
                 juce::RectanglePlacement::stretchToFit);
    g.drawImage (body,
                 juce::Rectangle<float> (50.0f, 0.0f, (float) juce::jmax (0, getWidth() - 50), (float) getHeight()),
                 juce::RectanglePlacement::stretchToFit);
}

void MacroListComponent_Mouse::resized()
{
    const int x = juce::jmin (getWidth(), 60);
    const int y = juce::jmin (getHeight(), 10);
    nameLabel.setBounds (x, y, juce::jmin (getWidth() - x, 264), juce::jmin (getHeight() - y, 22));
}
} // namespace zov

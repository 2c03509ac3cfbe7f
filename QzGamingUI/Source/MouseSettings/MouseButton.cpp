/*
 * Draws one hotspot and turns a drop or a right-click menu choice into a call of dropCallback,
 * restoreCallback or saveCallback. It changes its own caption only when the Done it passed reports
 * success. Each Done and each menu continuation holds a SafePointer, so a button deleted while a
 * question or a device job is pending is left untouched. The unsaved flag picks both the fill
 * colour and whether the menu offers saving.
 */
#include "MouseButton.h"

#include <Common/Mouse/MouseMacroCommon.h>
#include <Controls/ControlSeams.h>
#include <Controls/PointerMenu.h>

namespace zov
{
namespace
{
const juce::Colour kOutline (0xff003345);
const juce::Colour kUnassignedFill (0xff091d25);
const juce::Colour kAssignedFill (0xff00b1ff);
const juce::Colour kUnsavedFill (0xffffff00);
} // namespace

MouseButton::MouseButton (int type, const juce::String& text)
    : buttonType (type)
    , caption (text)
{
    // The lambda is a member and dies with the button, so capturing this raw is bounded by the
    // button's life.
    ShowPopupMenu = [this] (std::function<void (int)> chosen) { ShowMenu (std::move (chosen)); };
}

MouseButton::~MouseButton() = default;

void MouseButton::SetAssignedCaption (const juce::String& text, bool isAssigned, bool isUnsaved)
{
    caption = text;
    assigned = isAssigned;
    unsaved = isUnsaved;
    repaint();
}

void MouseButton::ResetCaption()
{
    // Back to the factory name, unassigned and unmarked, so a right click no longer opens the
    // menu.
    SetAssignedCaption (zov::sarvik::GetButtonName (buttonType), false, false);
}

void MouseButton::ShowMenu (std::function<void (int)> chosen)
{
    juce::PopupMenu menu;
    menu.addItem (RestoreDefaultsItem, TRANS ("Restore defaults"));
    // A dismissed menu hands 0, which MenuItemChosen ignores.
    if (unsaved)
        menu.addItem (SaveToLocalItem, TRANS ("Save macro to local"));
    menu.setLookAndFeel (&menuLook);
    zov::ShowMenuBesidePointer (menu, this, std::move (chosen));
}

void MouseButton::mouseEnter (const juce::MouseEvent&)
{
    // Right after a drop the tip stays empty until the pointer leaves, because mouseExit clears
    // the flag, and comes back.
    setTooltip (tipAfterDrop ? juce::String() : caption);
}

void MouseButton::mouseExit (const juce::MouseEvent&)
{
    tipAfterDrop = false;
}

void MouseButton::mouseDown (const juce::MouseEvent& e)
{
    // Unassigned buttons have nothing to restore or save, so they show no menu, and other clicks
    // are ignored.
    if (!assigned || !e.mods.isRightButtonDown() || !ShowPopupMenu)
        return;

    ShowPopupMenu ([self = juce::Component::SafePointer<MouseButton> (this)] (int choice)
                   {
                       // The menu can close after the button has been deleted.
                       if (self != nullptr)
                           self->MenuItemChosen (choice);
                   });
}

void MouseButton::MenuItemChosen (int choice)
{
    juce::Component::SafePointer<MouseButton> self (this);
    // An unset callback, or any other choice, does nothing.
    if (choice == RestoreDefaultsItem && restoreCallback)
        restoreCallback (buttonType,
                         [self] (bool restored)
                         {
                             // Only a successful restore resets the caption; a refused one keeps
                             // the macro caption.
                             if (restored && self != nullptr)
                                 self->SetAssignedCaption (zov::sarvik::GetButtonName (self->buttonType), false, false);
                         });
    else if (choice == SaveToLocalItem && saveCallback)
        saveCallback (buttonType,
                      [self] (bool saved)
                      {
                          if (saved && self != nullptr)
                          {
                              // Only the mark clears here; the caption and the assigned state stay
                              // as they are.
                              self->unsaved = false;
                              self->repaint();
                          }
                      });
}

void MouseButton::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    // The unsaved colour shows only on assigned buttons.
    g.setColour (!assigned ? kUnassignedFill : unsaved ? kUnsavedFill : kAssignedFill);
    // The fill sits inside the 2-pixel outline; for a width of 200 it is 196 wide from x 2, and
    // jmax stops negative sizes on tiny buttons.
    g.fillRect (2, 2, juce::jmax (0, w - 4), juce::jmax (0, h - 4));

    g.setFont (zov::ControlSeams::GetInterfaceFont (16.0f));
    g.setColour (unsaved ? juce::Colours::black : juce::Colours::white);
    // The caption is inset by 3 pixels on each side, and an overlong caption is cut with an
    // ellipsis.
    g.drawText (caption, 3, 0, juce::jmax (0, w - 6), juce::jmax (0, h), juce::Justification::centred, true);

    g.setColour (kOutline);
    g.drawRect (0, 0, w, h, 2);
}

bool MouseButton::isInterestedInDragSource (const SourceDetails& details)
{
    // Rows whose drag description contains "Disabled", in any letter case, are refused as targets.
    return !details.description.toString().containsIgnoreCase ("Disabled");
}

void MouseButton::itemDropped (const SourceDetails& details)
{
    // A tip shown during the drag would stay, or turn into this button's tip at once: none until
    // the pointer has left and come back. The tooltip window hides a tip whose text went away by
    // itself; hiding it from here, inside the drop, left the next drag without a target.
    tipAfterDrop = true;
    setTooltip ({});

    // Only macro-list rows are taken; any other source only clears the tip.
    auto* row = dynamic_cast<zov::MacroListComponent_Mouse*> (details.sourceComponent.get());
    if (!dropCallback || row == nullptr)
        return;

    // The rules may open a box; the row can go away meanwhile, so read it first.
    const auto record = row->GetMacroSet();
    const int kind = row->GetKind();

    dropCallback (buttonType, record,
                  [self = juce::Component::SafePointer<MouseButton> (this), record, kind] (bool assigned)
                  {
                      // A refused drop, or a button deleted meanwhile, keeps the old caption.
                      if (!assigned || self == nullptr)
                          return;
                      // Predefined functions show their translated function name, and other
                      // records show their own name.
                      const auto text =
                          record.MacroType == zov::sarvik::MacroTypePredefined
                              ? TRANS (zov::sarvik::GetPredefinedFunctionName (record.PredefinedMacroID))
                              : record.Name;
                      // Only kind 1 rows can carry the unsaved mark, and then only when the mouse
                      // cache says the button's macro is unsaved.
                      const bool mark = kind == 1 && zov::sarvik::IsButtonMacroUnsaved (self->buttonType);
                      self->SetAssignedCaption (text, true, mark);
                  });
}
} // namespace zov

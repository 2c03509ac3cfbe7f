#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zov
{
// Menus opened by a click go beside the pointer, as desktop menus do: the pointer is never over
// an item when the menu appears, so the release of the click that opened it (or a quick second
// click) cannot choose one. The area is a flat strip around the pointer, which the toolkit
// treats as a point to open beside, to the right or the left of it.
juce::PopupMenu::Options MenuBesidePointer (juce::Component* target, juce::Point<int> pointerOnScreen);

// Shows the menu beside the pointer and returns; the choice (0 when dismissed) goes to `chosen`
// later, on the message thread. The menu's window is off the screen by then, so a box opened for
// the choice does not show the menu's picture behind it. A menu whose target goes away is
// dismissed: `chosen` gets 0 and must not assume the target still exists.
void ShowMenuBesidePointer (juce::PopupMenu& menu, juce::Component* target, std::function<void (int)> chosen);
} // namespace zov

#include "PointerMenu.h"

namespace zov
{
namespace
{
// Screen units between the pointer and the menu's edge.
constexpr int kPointerGap = 4;
} // namespace

juce::PopupMenu::Options MenuBesidePointer (juce::Component* target, juce::Point<int> pointer)
{
    auto options = juce::PopupMenu::Options();
    if (target != nullptr)
        options = options.withTargetComponent (target);
    // Zero height: the toolkit opens beside the area (not below it), left or right of the strip.
    return options.withTargetScreenArea ({pointer.x - kPointerGap, pointer.y, 2 * kPointerGap, 0});
}

int ShowMenuBesidePointer (juce::PopupMenu& menu, juce::Component* target)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    const int chosen = menu.showMenu (MenuBesidePointer (target, juce::Desktop::getMousePosition()));
    // A chosen item leaves the window on screen until the toolkit deletes it later; hide it now.
    juce::PopupMenu::dismissAllActiveMenus();
    return chosen;
#else
    juce::ignoreUnused (menu, target);
    return 0;
#endif
}
} // namespace zov

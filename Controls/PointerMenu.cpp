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

void ShowMenuBesidePointer (juce::PopupMenu& menu, juce::Component* target, std::function<void (int)> chosen)
{
    menu.showMenuAsync (MenuBesidePointer (target, juce::Desktop::getMousePosition()),
                        [chosen = std::move (chosen)] (int item)
                        {
                            // A chosen item leaves the window on screen until the toolkit deletes it
                            // after this call; hide it now.
                            juce::PopupMenu::dismissAllActiveMenus();
                            if (chosen)
                                chosen (item);
                        });
}
} // namespace zov

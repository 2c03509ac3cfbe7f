#include "TooltipOwner.h"

namespace zov
{
TooltipOwner::TooltipOwner (juce::Component& areaToWatch, juce::LookAndFeel& lookToUse, int delay)
    : area (areaToWatch)
    , look (lookToUse)
    , delayMs (delay)
{
    area.addMouseListener (this, true);
}

TooltipOwner::~TooltipOwner()
{
    area.removeMouseListener (this);
    masterReference.clear();
    if (window != nullptr)
        window->setLookAndFeel (nullptr);
}

void TooltipOwner::mouseEnter (const juce::MouseEvent&)
{
    if (window != nullptr)
        return;
    window = std::make_unique<juce::TooltipWindow> (nullptr, delayMs);
    window->setLookAndFeel (&look);
}

void TooltipOwner::mouseExit (const juce::MouseEvent&)
{
    // The event is handed to every listener of the desktop too, the tooltip window among them:
    // the window goes after it, once the pointer is still found outside.
    if (window != nullptr && !PointerInside())
        juce::MessageManager::callAsync (
            [weak = juce::WeakReference<TooltipOwner> (this)]
            {
                if (auto* self = weak.get())
                    self->DropUnlessInside();
            });
}

bool TooltipOwner::PointerInside() const
{
    // The toolkit names the new component under the pointer before it tells the old one.
    auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    return under != nullptr && (under == &area || area.isParentOf (under));
}

void TooltipOwner::DropUnlessInside()
{
    if (window == nullptr || PointerInside())
        return;
    window->setLookAndFeel (nullptr);
    window.reset();
}
} // namespace zov

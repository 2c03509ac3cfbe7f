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

void TooltipOwner::mouseEnter (const juce::MouseEvent& event)
{
    if (window == nullptr)
    {
        window = std::make_unique<juce::TooltipWindow> (nullptr, delayMs);
        window->setLookAndFeel (&look);
        // The area's events reach it from here: as a listener of the desktop it would keep the
        // desktop's pointer watch running.
        juce::Desktop::getInstance().removeGlobalMouseListener (window.get());
    }
    Listener()->mouseEnter (event);
}

void TooltipOwner::mouseMove (const juce::MouseEvent& event)
{
    if (auto* listener = Listener())
        listener->mouseMove (event);
}

void TooltipOwner::mouseDown (const juce::MouseEvent& event)
{
    if (auto* listener = Listener())
        listener->mouseDown (event);
}

void TooltipOwner::mouseDrag (const juce::MouseEvent& event)
{
    if (auto* listener = Listener())
        listener->mouseDrag (event);
}

void TooltipOwner::mouseUp (const juce::MouseEvent& event)
{
    if (auto* listener = Listener())
        listener->mouseUp (event);
}

void TooltipOwner::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (auto* listener = Listener())
        listener->mouseWheelMove (event, wheel);
}

void TooltipOwner::mouseExit (const juce::MouseEvent& event)
{
    if (auto* listener = Listener())
        listener->mouseExit (event);
    // The window hears the exit first (it hides a tip once no component is under the pointer)
    // and goes after it, once the pointer is still found outside.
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

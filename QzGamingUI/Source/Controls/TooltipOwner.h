#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zov
{
// The tooltip window of an area (a page and everything on it), present only while the pointer is
// over the area. The toolkit's tooltip window polls the pointer several times a second for as
// long as it exists (its own timer and the desktop's pointer watch); made on the first entry and
// dropped once the pointer has left, an idle program with the pointer elsewhere pays nothing.
class TooltipOwner : private juce::MouseListener
{
public:
    TooltipOwner (juce::Component& area, juce::LookAndFeel& look, int delayMs = 700);
    ~TooltipOwner() override;

    // Null while the pointer is outside the area.
    juce::TooltipWindow* GetWindow() const { return window.get(); }

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool PointerInside() const;
    void DropUnlessInside();

    juce::Component& area;
    juce::LookAndFeel& look;
    const int delayMs;
    std::unique_ptr<juce::TooltipWindow> window;
    juce::WeakReference<TooltipOwner>::Master masterReference;
    friend class juce::WeakReference<TooltipOwner>;
};
} // namespace zov

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::sarvik
{
// Stand-in of the lighting previews' base until the lighting pages land: a plain top view of
// the mouse whose ring and wheel take the colours of the last SetEffect.
class MouseComponent : public juce::Component
{
public:
    MouseComponent();
    ~MouseComponent() override;

    virtual void SetEffect (bool ringOn, const juce::Colour& ringColour, const juce::Colour& wheelColour,
                            int brightness, int speedValue) = 0;
    virtual void RenderMouse (float ringOpacity, float wheelOpacity);

    // The colour with its HSB brightness scaled by brightness / 100 (capped at 1), alpha kept.
    static juce::Colour ScaleColour (const juce::Colour& colour, int brightness);
    static constexpr juce::uint32 kUnlitColour = 0xFF303030;

    void paint (juce::Graphics&) override;

protected:
    void SetStandardColours (const juce::Colour& ringColour, const juce::Colour& wheelColour);

    bool ringOn = true;
    int brightness = 100;
    juce::Colour ring{kUnlitColour}, wheel{kUnlitColour};
    float ringAlpha = 1.0f, wheelAlpha = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseComponent)
};
} // namespace zov::sarvik

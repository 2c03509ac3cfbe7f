#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace zov::sarvik
{
// The base of the lighting previews: the mouse seen from above, whose left strip, right strip
// (together the ring light) and wheel are drawn in the colours of a lighting record. Each part
// is rendered into its own small image only when its fill (colours and opacity) changes; paint
// merely composes, and an animation step repaints only the parts it changed.
class PreviewMouseComponent : public juce::Component
{
public:
    PreviewMouseComponent();
    ~PreviewMouseComponent() override;

    // Applies a lighting record; called once by the owner before the preview is shown.
    // speedValue is the device speed value of the record's effect and level.
    virtual void SetEffect (bool ringOn, const juce::Colour& ringColour, const juce::Colour& wheelColour,
                            int brightness, int speedValue) = 0;

    // Renders the three parts: the side strips at ringOpacity, the wheel at wheelOpacity.
    virtual void RenderMouse (float ringOpacity, float wheelOpacity);

    // The colour with its HSB brightness scaled by brightness / 100 (capped at 1), alpha kept.
    static juce::Colour ScaleColour (const juce::Colour& colour, int brightness);

    void paint (juce::Graphics&) override;

    // The colour of a part that is off.
    static constexpr juce::uint32 kUnlitColour = 0xFF303030;
    // Speed values at or below 0 (a level without a value in default_mouse.json) would divide by
    // zero; the previews use the shipped medium speed instead. Very large ones are capped.
    static constexpr int kFallbackSpeedValue = 3000;
    static constexpr int kMaximumSpeedValue = 600000;
    static int UsableSpeedValue (int speedValue);
    // A timer interval of milliseconds, rounded down and kept at 16 ms (one frame) or more.
    static int FrameInterval (double milliseconds);

    static constexpr int kPictureWidth = 300;
    static constexpr int kPictureHeight = 484;

protected:
    struct OutlinePart
    {
        juce::Rectangle<int> bounds;
        juce::Image image;
        juce::DrawablePath outline;
        juce::Colour colour;
        // What the image holds (the fill with its opacity), and whether it changed since the
        // last RepaintParts.
        std::optional<juce::FillType> rendered;
        bool changed = false;
        // Where the part's pixels lie, in component coordinates: a few bands of rows around
        // its outline, a small fraction of its bounds for the thin side strips.
        juce::RectangleList<int> paintArea;
    };

    // Side strips from the ring colour when the ring is on, else unlit; the wheel from its colour.
    void SetStandardColours (const juce::Colour& ringColour, const juce::Colour& wheelColour);
    void SetSideColours (const juce::Colour& colour);

    // Clears a part's image and draws its outline into it with its current fill at the opacity,
    // unless the image already holds exactly that.
    static void RenderPart (OutlinePart& part, float opacity);

    // Repaints where the parts rendered anew since the last call lie, and nothing else (a step
    // that changed nothing costs no painting), and paints it at once: an animation step then
    // needs no frame of the window besides its own tick. Returns that area.
    juce::RectangleList<int> RepaintParts();

    // Called at the end of every paint; the animated previews resume a paused timer there.
    virtual void Painted() {}

    juce::Image background;
    bool ringOn = true;
    int brightness = 100;
    OutlinePart leftSide, rightSide, wheel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewMouseComponent)
};
} // namespace zov::sarvik

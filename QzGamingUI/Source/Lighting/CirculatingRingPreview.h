#pragma once

#include "PreviewAnimation.h"
#include "PreviewMouseComponent.h"

#include <vector>

namespace zov::sarvik
{
// The previews whose ring shows the colour list as one closed loop travelling around the mouse:
// list[index] at the top of both strips, running down the right strip and back up the left.
class CirculatingRingPreview : public PreviewMouseComponent, public PreviewAnimation
{
public:
    explicit CirculatingRingPreview (std::vector<juce::Colour> list);
    ~CirculatingRingPreview() override;

    // With the ring on, the side strips get vertical gradients over the list; otherwise, or with
    // an empty list, every part renders in its flat colour.
    void RenderMouse (float ringOpacity, float wheelOpacity) override;

protected:
    void Painted() override { ResumeWhenSeen(); }
    juce::Colour ListColour (int position) const;
    void RenderGradientSide (OutlinePart& part, int first, int stops, bool bottomUp, float opacity);

    std::vector<juce::Colour> colours;
    int colourIndex = 0;
};
} // namespace zov::sarvik

#pragma once

#include "PreviewMouseComponent.h"

namespace zov::sarvik
{
// Stand-in until the lighting pages land. Effect 7.
class MouseWaveSimpleComponent : public MouseComponent
{
public:
    void SetEffect (bool ringOn, const juce::Colour& ringColour, const juce::Colour& wheelColour, int brightness,
                    int speedValue) override;
};
} // namespace zov::sarvik

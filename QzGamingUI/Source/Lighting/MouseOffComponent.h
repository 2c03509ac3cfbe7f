#pragma once

#include "PreviewMouseComponent.h"

namespace zov::sarvik
{
// Lighting off, or no mouse: every part unlit, whatever the record says.
class MouseOffComponent : public PreviewMouseComponent
{
public:
    void SetEffect (bool ringOn, const juce::Colour& ringColour, const juce::Colour& wheelColour, int brightness,
                    int speedValue) override;
};
} // namespace zov::sarvik

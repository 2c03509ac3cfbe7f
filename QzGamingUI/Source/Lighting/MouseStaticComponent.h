#pragma once

#include "PreviewMouseComponent.h"

namespace zov::sarvik
{
// Effect 0: the record's colours, rendered once.
class MouseStaticComponent : public PreviewMouseComponent
{
public:
    void SetEffect (bool ringOn, const juce::Colour& ringColour, const juce::Colour& wheelColour, int brightness,
                    int speedValue) override;
};
} // namespace zov::sarvik

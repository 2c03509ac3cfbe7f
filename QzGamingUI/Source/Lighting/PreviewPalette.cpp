/*
 * Turns each ARGB value that the default mouse settings hold for an effect into a colour, keeping
 * their order.
 */
#include "PreviewPalette.h"

#include <Common/Settings/MouseJson.h>

namespace zov::sarvik
{
std::vector<juce::Colour> DefaultPalette (uint8_t effect)
{
    std::vector<juce::Colour> palette;
    for (auto argb : GetDefaultMouseJson()->GetEffectDefaultColours (effect))
        palette.emplace_back (argb);
    return palette;
}
} // namespace zov::sarvik

/*
 * Fills a cut-corner outline black and strokes it 2 pixels wide with mitered joins.
 */
#include "MacroPanel.h"

#include <Controls/CustomTextEditor.h>

namespace zov
{
void PaintMacroPanel (juce::Graphics& g, int width, int height)
{
    const auto path = MakeCutCornerPath ((float) width, (float) height, 1.0f, 22.0f);
    g.setColour (juce::Colours::black);
    g.fillPath (path);
    g.setColour (juce::Colour (0xff003345));
    g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace zov

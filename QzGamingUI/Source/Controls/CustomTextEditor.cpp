/*
 * A text editor with its own look and feel, which paints the background as a box with one cut
 * corner. The box outline is rebuilt from the editor's size on every background paint. The
 * constructor sets the default size, the interface font at height 26 and the look and feel. The
 * destructor detaches the look and feel before the member it points to is destroyed.
 */
#include "CustomTextEditor.h"

#include "ControlSeams.h"

namespace zov
{
juce::Path MakeChamferedBox (int width, int height)
{
    const float w = (float) width, h = (float) height;
    juce::Path p;
    // The box is inset 2 px and has a 9 px cut at the lower-left corner. At 316 x 36, the path
    // runs from (2,25) up to (2,2), right to (314,2), down to (314,34), left to (11,34), then
    // diagonally back to (2,25).
    p.startNewSubPath (2.0f, h - 11.0f);
    p.lineTo (2.0f, 2.0f);
    p.lineTo (w - 2.0f, 2.0f);
    p.lineTo (w - 2.0f, h - 2.0f);
    p.lineTo (11.0f, h - 2.0f);
    p.closeSubPath();
    return p;
}
} // namespace zov

void CustomTextEditor::CustomTextEditorLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                                              juce::TextEditor&)
{
    // Rebuilt for every paint so the box always follows the current size.
    outline = zov::MakeChamferedBox (width, height);
    g.setOpacity (1.0f);
    g.setColour (outlineColour);
    // The 4 px stroke is centred on the path. The fill drawn after it covers the stroke's inner
    // half, so the visible outline is the outer 2 px, reaching the editor's edge.
    g.strokePath (outline, juce::PathStrokeType (4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (fillColour);
    g.fillPath (outline);
}

CustomTextEditor::CustomTextEditor()
    : juce::TextEditor ({}, 0)
{
    setSize (316, 36);
    // Only sets the look and feel when it is not already this member.
    if (&getLookAndFeel() != &feel)
        setLookAndFeel (&feel);
    const auto font = zov::ControlSeams::GetInterfaceFont (26.0f);
    setFont (font);
    applyFontToAllText (font);
    setJustification (juce::Justification (33));
}

CustomTextEditor::~CustomTextEditor()
{
    setLookAndFeel (nullptr);
}

/*
 * Builds the cut-corner outline shared by the text editor and the combo box, and paints the
 * editor's background with it. The editor owns its look-and-feel, installs it in the constructor
 * and removes it in the destructor. The outline callback is left empty, so the stroke painted with
 * the background is the only border.
 */
#include "CustomTextEditor.h"

#include "ControlSeams.h"

namespace zov
{
juce::Path MakeChamferedBox (int width, int height)
{
    return MakeCutCornerPath ((float) width, (float) height, 2.0f, 9.0f);
}

juce::Path MakeCutCornerPath (float w, float h, float inset, float cut)
{
    juce::Path p;
    // The path starts on the left edge just above the cut and runs clockwise. For 100 x 36 with
    // inset 2 and cut 9, it goes from (2,25) up to (2,2), to (98,2), to (98,34), to (11,34), and
    // closes along the diagonal.
    p.startNewSubPath (inset, h - inset - cut);
    p.lineTo (inset, inset);
    p.lineTo (w - inset, inset);
    p.lineTo (w - inset, h - inset);
    p.lineTo (inset + cut, h - inset);
    p.closeSubPath();
    return p;
}

void CustomTextEditor::CustomTextEditorLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                                              juce::TextEditor&)
{
    // Rebuilt for every paint so the box always follows the current size.
    outline = zov::MakeChamferedBox (width, height);
    g.setOpacity (1.0f);
    g.setColour (outlineColour);
    // The stroke is 4 wide on a path inset by 2, so its outer edge meets the bounds. The fill
    // afterwards covers its inner half.
    g.strokePath (outline, juce::PathStrokeType (4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (fillColour);
    g.fillPath (outline);
}

CustomTextEditor::CustomTextEditor()
    : juce::TextEditor ({}, 0)
{
    setSize (316, 36);
    // The look-and-feel is set only when it is not already in place, which avoids a needless
    // look-and-feel change.
    if (&getLookAndFeel() != &feel)
        setLookAndFeel (&feel);
    const auto font = zov::ControlSeams::GetInterfaceFont (26.0f);
    setFont (font);
    // setFont covers only text typed from now on, so any existing text is given the same font as
    // well.
    applyFontToAllText (font);
    setJustification (juce::Justification (33));
}

CustomTextEditor::~CustomTextEditor()
{
    setLookAndFeel (nullptr);
}
} // namespace zov

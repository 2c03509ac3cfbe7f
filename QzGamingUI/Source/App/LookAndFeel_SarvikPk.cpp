/*
 * Gives the main window a solid black title bar and builds its buttons from paths. Close is a
 * cross of two diagonals, minimise is one horizontal bar, and maximise uses two stroked shapes,
 * one for normal and one for toggled. Any other button type yields null.
 */
#include "LookAndFeel_SarvikPk.h"

#include "PelmarkDocumentWindowButton.h"

namespace zov
{
void LookAndFeel_SarvikPk::drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics& g, int w, int h, int, int,
                                                       const juce::Image*, bool)
{
    g.setColour (juce::Colour (0xFF000000));
    g.fillRect (0, 0, w, h);
}

juce::Button* LookAndFeel_SarvikPk::createDocumentWindowButton (int buttonType)
{
    juce::Path shape;
    // The segments span the unit square, so a thickness of 0.2 is a fifth of the side.
    const float thickness = 0.2f;
    if (buttonType == juce::DocumentWindow::closeButton)
    {
        shape.addLineSegment ({0.0f, 0.0f, 1.0f, 1.0f}, thickness);
        shape.addLineSegment ({1.0f, 0.0f, 0.0f, 1.0f}, thickness);
        return new PelmarkDocumentWindowButton ("close", shape, shape);
    }
    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        shape.addLineSegment ({0.0f, 0.5f, 1.0f, 0.5f}, thickness);
        return new PelmarkDocumentWindowButton ("minimise", shape, shape);
    }
    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        juce::Path normal, toggled;
        normal.startNewSubPath (45.0f, 100.0f);
        normal.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
        // Stroking in place replaces the square with its 14-wide outline.
        juce::PathStrokeType (14.0f).createStrokedPath (normal, normal);
        // The toggled path adds a back square from 0 to 100 whose lower right part, hidden by the
        // front square at 45 to 145, is left out.
        toggled.startNewSubPath (45.0f, 100.0f);
        toggled.lineTo (0.0f, 100.0f);
        toggled.lineTo (0.0f, 0.0f);
        toggled.lineTo (100.0f, 0.0f);
        toggled.lineTo (100.0f, 45.0f);
        toggled.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
        juce::PathStrokeType (14.0f).createStrokedPath (toggled, toggled);
        return new PelmarkDocumentWindowButton ("maximise", normal, toggled);
    }
    return nullptr;
}
} // namespace zov

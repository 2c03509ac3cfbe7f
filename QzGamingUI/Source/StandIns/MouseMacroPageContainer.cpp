/*
 * Places the back button labelled "Mouse Macro" at (199, 73), at its best width and 48 pixels
 * high.
 */
#include "MouseMacroPageContainer.h"

MouseMacroPageContainer::MouseMacroPageContainer()
    : backButton (TRANS ("Mouse Macro"))
{
    addAndMakeVisible (backButton);
    backButton.setBounds (199, 73, backButton.GetBestWidth(), 48);
}

MouseMacroPageContainer::~MouseMacroPageContainer() = default;

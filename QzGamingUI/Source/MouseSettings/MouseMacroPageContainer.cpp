/*
 * Places the back button and the macro page at fixed positions, and hands the shared mouse picture
 * to the page each time this container becomes visible.
 */
#include "MouseMacroPageContainer.h"

namespace zov
{
MouseMacroPageContainer::MouseMacroPageContainer()
    : backButton (TRANS ("Mouse Macro"))
{
    backButton.setBounds (199, 73, backButton.GetBestWidth(), 48);
    addAndMakeVisible (backButton);
    page.setBounds (148, 129, 1716, 951);
    addAndMakeVisible (page);
}

MouseMacroPageContainer::~MouseMacroPageContainer() = default;

void MouseMacroPageContainer::visibilityChanged()
{
    if (isVisible())
        page.ShowMouseComponent();
}
} // namespace zov

/*
 * Places the back button labelled "Mouse Settings" at (199, 73), at its best width and 48 pixels
 * high.
 */
#include "MouseSettingPageContainer.h"

MouseSettingPageContainer::MouseSettingPageContainer()
    : backButton (TRANS ("Mouse Settings"))
{
    addAndMakeVisible (backButton);
    backButton.setBounds (199, 73, backButton.GetBestWidth(), 48);
}

MouseSettingPageContainer::~MouseSettingPageContainer() = default;

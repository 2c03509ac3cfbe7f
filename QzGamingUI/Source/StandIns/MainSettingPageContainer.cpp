/*
 * Places the back button labelled "Setting" at (199, 73), at its best width and 48 pixels high.
 */
#include "MainSettingPageContainer.h"

MainSettingPageContainer::MainSettingPageContainer()
    : backButton (TRANS ("Setting"))
{
    addAndMakeVisible (backButton);
    backButton.setBounds (199, 73, backButton.GetBestWidth(), 48);
}

MainSettingPageContainer::~MainSettingPageContainer() = default;

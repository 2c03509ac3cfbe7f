/*
 * Builds the lighting page: the back button and the lighting sub page are placed at fixed
 * positions, and the sub page is destroyed before the rest.
 */
#include "LightPage.h"

namespace zov
{
LightPage::LightPage()
    : backButton (TRANS ("Mouse lighting"))
    , subPage (std::make_unique<MouseLightSubPage>())
{
    addAndMakeVisible (backButton);
    // The width comes from the button's own text, so a longer translation widens the button while
    // its height stays 48.
    backButton.setBounds (199, 73, backButton.GetBestWidth(), 48);
    addAndMakeVisible (*subPage);
    subPage->setBounds (159, 129, 1761, 951);
}

LightPage::~LightPage()
{
    subPage.reset();
}
} // namespace zov

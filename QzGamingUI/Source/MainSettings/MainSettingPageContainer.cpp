/*
 * Places the back button and the settings page at fixed pixel positions and passes each change of
 * the container's visibility on to the page's OnShown or OnHidden.
 */
#include "MainSettingPageContainer.h"

namespace zov
{
MainSettingPageContainer::MainSettingPageContainer (MainSettingPage::Seams seams)
    : page (std::move (seams))
{
    backButton.setBounds (199, 73, backButton.GetBestWidth(), 48);
    page.setBounds (148, 129, 1716, 951);
    addAndMakeVisible (backButton);
    addAndMakeVisible (page);
}

MainSettingPageContainer::~MainSettingPageContainer() = default;

void MainSettingPageContainer::visibilityChanged()
{
    if (isVisible())
        page.OnShown();
    else
        page.OnHidden();
}
} // namespace zov

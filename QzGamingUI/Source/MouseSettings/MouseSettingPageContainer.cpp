/*
 * Places the back button and the mouse settings page at fixed pixel positions. Each visibility
 * change passes the shown state to the page, and showing it moves the shared mouse picture into
 * the page at (696, 230).
 */
#include "MouseSettingPageContainer.h"

#include "MouseComponent.h"

namespace zov
{
MouseSettingPageContainer::MouseSettingPageContainer()
    : backButton (TRANS ("Mouse Settings"))
{
    backButton.setBounds (199, 73, backButton.GetBestWidth(), 48);
    addAndMakeVisible (backButton);
    page.setBounds (148, 129, 1716, 951);
    addAndMakeVisible (page);
}

MouseSettingPageContainer::~MouseSettingPageContainer() = default;

void MouseSettingPageContainer::visibilityChanged()
{
    page.SetShown (isVisible());
    if (!isVisible())
        return;
    auto* picture = zov::MouseComponent::GetInstance();
    picture->setBounds (696, 230, zov::MouseComponent::kWidth, zov::MouseComponent::kHeight);
    picture->setVisible (true);
    // addChildComponent takes the single shared picture from whichever parent held it, so the
    // picture only ever appears on one page.
    page.addChildComponent (picture);
}
} // namespace zov

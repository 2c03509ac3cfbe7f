#pragma once

#include "MouseSettingPage.h"

#include <Controls/PreviousPageButton.h>

namespace zov
{
// The performance page under its back button "Mouse Settings"; takes the shared mouse picture
// into the page whenever it is shown.
class MouseSettingPageContainer : public juce::Component
{
public:
    MouseSettingPageContainer();
    ~MouseSettingPageContainer() override;

    void visibilityChanged() override;

    zov::PreviousPageButton& GetBackButton() { return backButton; }
    MouseSettingPage& GetPage() { return page; }

private:
    zov::PreviousPageButton backButton;
    MouseSettingPage page;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseSettingPageContainer)
};
} // namespace zov

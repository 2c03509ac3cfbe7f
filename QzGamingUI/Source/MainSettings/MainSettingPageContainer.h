#pragma once

#include "MainSettingPage.h"
#include <Controls/PreviousPageButton.h>

namespace zov
{
// The page the home page's gear opens: the back button "Setting" and the main settings page.
// Each time it is shown, the firmware check starts a second later.
class MainSettingPageContainer : public juce::Component
{
public:
    explicit MainSettingPageContainer (MainSettingPage::Seams seams = MainSettingPage::Seams::Real());
    ~MainSettingPageContainer() override;

    void visibilityChanged() override;
    PreviousPageButton& GetBackButton() { return backButton; }

    PreviousPageButton backButton{TRANS ("Setting")};
    MainSettingPage page;
};
} // namespace zov

// The home page names the container without a namespace.
using zov::MainSettingPageContainer;

#pragma once

#include <Controls/PreviousPageButton.h>

// Stand-in of the main settings page container until its page lands: the back button "Setting" and an
// empty page.
class MainSettingPageContainer : public juce::Component
{
public:
    MainSettingPageContainer();
    ~MainSettingPageContainer() override;

    zov::PreviousPageButton& GetBackButton() { return backButton; }

private:
    zov::PreviousPageButton backButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainSettingPageContainer)
};

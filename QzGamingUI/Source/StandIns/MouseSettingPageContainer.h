#pragma once

#include <Controls/PreviousPageButton.h>

// Stand-in of the mouse settings page container until its page lands: the back button "Mouse Settings" and an
// empty page.
class MouseSettingPageContainer : public juce::Component
{
public:
    MouseSettingPageContainer();
    ~MouseSettingPageContainer() override;

    zov::PreviousPageButton& GetBackButton() { return backButton; }

private:
    zov::PreviousPageButton backButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseSettingPageContainer)
};

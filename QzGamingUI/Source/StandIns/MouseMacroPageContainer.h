#pragma once

#include <Controls/PreviousPageButton.h>

// Stand-in of the macro page container until its page lands: the back button "Mouse Macro" and an
// empty page.
class MouseMacroPageContainer : public juce::Component
{
public:
    MouseMacroPageContainer();
    ~MouseMacroPageContainer() override;

    zov::PreviousPageButton& GetBackButton() { return backButton; }

private:
    zov::PreviousPageButton backButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseMacroPageContainer)
};

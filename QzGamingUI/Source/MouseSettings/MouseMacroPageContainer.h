#pragma once

#include "MouseMacroPage.h"

#include <Controls/PreviousPageButton.h>

namespace zov
{
// The macro page under its back button "Mouse Macro"; takes the shared mouse picture into the
// page whenever it is shown.
class MouseMacroPageContainer : public juce::Component
{
public:
    MouseMacroPageContainer();
    ~MouseMacroPageContainer() override;

    void visibilityChanged() override;

    zov::PreviousPageButton& GetBackButton() { return backButton; }
    MouseMacroPage& GetPage() { return page; }

private:
    zov::PreviousPageButton backButton;
    MouseMacroPage page;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseMacroPageContainer)
};
} // namespace zov

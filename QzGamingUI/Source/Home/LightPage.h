#pragma once

#include <Lighting/MouseLightSubPage.h>

#include <Controls/PreviousPageButton.h>

namespace zov
{
// The lighting page: its back button "Mouse lighting" over the lighting sub page. The sub page
// goes first on destruction, writing its saved lighting back to the mouse.
class LightPage : public juce::Component
{
public:
    LightPage();
    ~LightPage() override;

    zov::PreviousPageButton& GetBackButton() { return backButton; }
    MouseLightSubPage& GetSubPage() { return *subPage; }

private:
    zov::PreviousPageButton backButton;
    std::unique_ptr<MouseLightSubPage> subPage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LightPage)
};
} // namespace zov

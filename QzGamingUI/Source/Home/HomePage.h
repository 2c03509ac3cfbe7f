#pragma once

#include "LightPage.h"
#include <Lighting/PreviewMouseComponent.h>
#include <MainSettings/MainSettingPageContainer.h>
#include <MouseSettings/MouseMacroPageContainer.h>
#include <MouseSettings/MouseSettingPageContainer.h>

#include <Common/Mouse/MouseWork.h>
#include <Common/Mouse/SarvikMouseInfo.h>
#include <Common/Settings/LightingEffect.h>

#include <Controls/CustomFontLookAndFeel.h>
#include <Controls/ImageLabelButtons.h>
#include <Controls/TooltipOwner.h>

#include <memory>

namespace zov
{
// The landing view: the title "Home", a live preview of the mouse's lighting, three navigation
// buttons and the gear; it owns the four page containers and shows one at a time.
class HomePage : public juce::Component, public juce::Button::Listener
{
public:
    explicit HomePage (bool openSettings);
    ~HomePage() override;

    void OnMouseChanged (const zov::SarvikMouseInfo& mouse);
    void RefreshPreview();
    void ShowPage (juce::Component* page);
    void ShowHome();

    void buttonClicked (juce::Button*) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // For the tests and the containers' owners.
    juce::Component* GetCurrentPage() const { return currentPage; }
    zov::sarvik::PreviewMouseComponent* GetPreview() const { return preview.get(); }
    juce::ImageButton& GetSettingsButton() { return settingsButton; }
    ShadowImageLabelButton& GetLightingButton() { return lightingButton; }
    ShadowImageLabelButton& GetMacroButton() { return macroButton; }
    ShadowImageLabelButton& GetMouseSettingsButton() { return mouseSettingsButton; }
    // The four containers; asking for one before they were made makes them.
    MainSettingPageContainer& GetMainSettingPage();
    LightPage& GetLightPage();
    MouseMacroPageContainer& GetMacroPage();
    MouseSettingPageContainer& GetMouseSettingPage();

    static constexpr int kPreviewX = 810, kPreviewY = 258, kPreviewW = 301, kPreviewH = 480;

private:
    // Replaces the preview for a mouse (effect from the mouse, or off when there is none).
    // The lighting is read on the device thread.
    void BuildPreview (const zov::SarvikMouseInfo& mouse, bool noMouse);
    // Shows the preview of a lighting (off: none).
    void ShowPreview (std::optional<zov::sarvik::LightingEffect> lighting);
    void BackToHome (juce::Component& container, juce::Button* opener);
    void BackFromMainSettings();
    void SetHomeWidgetsVisible (bool visible);
    // The containers are hidden at start and do not shape the first frame: they are made after
    // it, or when first asked for.
    void MakePages();

    juce::Image backgroundPicture, titleMark, titleRule;
    juce::Label titleLabel;
    std::unique_ptr<zov::sarvik::PreviewMouseComponent> preview;
    std::optional<zov::sarvik::LightingEffect> shownLighting; // what the preview shows
    zov::MouseWorkClient previewWork;
    juce::ImageButton settingsButton;
    ShadowImageLabelButton lightingButton, macroButton, mouseSettingsButton;
    std::unique_ptr<MainSettingPageContainer> mainSettingPage;
    std::unique_ptr<LightPage> lightPage;
    std::unique_ptr<MouseMacroPageContainer> macroPage;
    std::unique_ptr<MouseSettingPageContainer> mouseSettingPage;
    bool pagesAsked = false;
    juce::Component* currentPage = nullptr;
    juce::Component* previousPage = nullptr;
    CustomFontLookAndFeel tooltipLook;
    zov::TooltipOwner tooltips{*this, tooltipLook};
    juce::StringArray hubKeys;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HomePage)
};
} // namespace zov

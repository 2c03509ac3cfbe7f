/*
 * The home page. It draws its background and title art, shows a preview of the connected mouse's
 * lighting, and opens four pages (main settings, lighting, macro and mouse settings) through
 * toggle buttons in one radio group. The four pages are built together by MakePages, either on
 * first demand or in a message queued after the first paint. They are added hidden, covering the
 * whole page, and are then shown or hidden. currentPage and previousPage record what is on screen,
 * with this standing for home. ShowPage, ShowHome, BackToHome and BackFromMainSettings keep the
 * two in step. SignalHub listeners rebuild the preview when the mouse connects, disconnects,
 * changes its lighting or is factory reset.
 */
#include "HomePage.h"

#include "HomeArt.h"
#include <Lighting/MakeEffectPreview.h>

#include <Common/Interface/InterfaceFont.h>
#include <Common/Interface/SarvikAssetManager.h>
#include <Common/Mouse/MouseDataCache.h>
#include <Common/Mouse/MouseLightingCommon.h>
#include <Common/Mouse/SignalHub.h>
#include <Common/Settings/MouseJson.h>

namespace zov
{
using zov::HomePicture;

namespace
{
float HomeLayoutNumber (const char* key, float fallback)
{
    // Reads from the "Home" section of the asset manager's layout numbers, so each language can
    // resize the page's text.
    return zov::sarvik::SarvikAssetManager::GetInstance()->GetLayoutNumber ("Home", key, fallback);
}

void SetPictures (juce::ImageButton& button, HomePicture normal, HomePicture over, HomePicture down)
{
    // Pictures are rescaled to the button's bounds without keeping proportions. The button is not
    // resized to the picture.
    button.setImages (false, true, false, zov::HomeArt::Get (normal), 1.0f, {}, zov::HomeArt::Get (over), 1.0f, {},
                      zov::HomeArt::Get (down), 1.0f, {}, 0.0f);
}

zov::SarvikMouseInfo CachedMouse()
{
    return zov::MouseDataCache::GetInstance()->GetMouseInfo();
}
} // namespace

HomePage::HomePage (bool openSettings)
    : titleMark (zov::HomeArt::Get (HomePicture::TitleMark))
    , titleRule (zov::HomeArt::Get (HomePicture::TitleRule))
    , lightingButton (TRANS ("RGB effects"), 0)
    , macroButton (TRANS ("Mouse Macro"), 1)
    , mouseSettingsButton (TRANS ("Mouse Settings"), 2)
{
    const auto titleFont = zov::sarvik::MakeInterfaceFont (HomeLayoutNumber ("TitleFontSize", 48.0f));
    titleLabel.setText (TRANS ("Home"), juce::dontSendNotification);
    titleLabel.setFont (titleFont);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xFF00A8F1));
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setBorderSize ({});
    // The label is exactly as wide as its translated text measured in the title font, rounded up
    // so nothing is clipped.
    titleLabel.setBounds (199, 73, (int) std::ceil (titleFont.getStringWidthFloat (titleLabel.getText())), 48);
    addAndMakeVisible (titleLabel);

    RefreshPreview();

    settingsButton.setBounds (1744, 57, 86, 86);
    SetPictures (settingsButton, HomePicture::GearNormal, HomePicture::GearOver, HomePicture::GearDown);
    settingsButton.addListener (this);
    // All four buttons share radio group 1, so turning one on turns the others off. Clicking
    // toggles the state, and buttonClicked then sees the clicked button on.
    settingsButton.setRadioGroupId (1);
    settingsButton.setClickingTogglesState (true);
    addAndMakeVisible (settingsButton);

    const auto navigationFont = zov::sarvik::MakeInterfaceFont (HomeLayoutNumber ("ModeSwitchFontSize", 38.0f));
    struct Nav
    {
        ShadowImageLabelButton& button;
        juce::Rectangle<int> bounds;
        HomePicture first;
    };
    // Each button's three pictures are consecutive enum values: normal, then over (+1), then down
    // (+2). This relies on HomePicture listing every symbol in that order.
    for (const auto& nav : {Nav{lightingButton, {474, 795, 346, 86}, HomePicture::LightNormal},
                            Nav{macroButton, {802, 795, 318, 86}, HomePicture::MacroNormal},
                            Nav{mouseSettingsButton, {1107, 795, 346, 86}, HomePicture::MouseNormal}})
    {
        nav.button.setBounds (nav.bounds);
        nav.button.SetLabelFont (navigationFont);
        nav.button.SetTextColours (0xFF646464, 0xFF00A8F1, 0xFF00B1F1);
        SetPictures (nav.button, nav.first, (HomePicture) ((int) nav.first + 1), (HomePicture) ((int) nav.first + 2));
        nav.button.addListener (this);
        nav.button.setRadioGroupId (1);
        nav.button.setClickingTogglesState (true);
        addAndMakeVisible (nav.button);
    }

    // Marks home as shown. The preview callbacks and OnMouseChanged check this before touching the
    // preview.
    currentPage = this;
    previousPage = nullptr;

    auto& hub = zov::SignalHub::GetInstance();
    // The payload of each signal is ignored, and the cached mouse is read again instead. The keys
    // are kept so the destructor can remove each listener.
    for (int channel : {zov::MouseConnect, zov::MouseDisconnect, zov::LightingEffectChanged, zov::FactoryReset})
        hubKeys.add (hub.AddMouseInfoListener (channel, [this] (const zov::SarvikMouseInfo&)
                                               { OnMouseChanged (CachedMouse()); }));

    // Sending synchronously runs buttonClicked right away. That call builds the pages and shows
    // main settings before the constructor returns.
    if (openSettings)
        settingsButton.setToggleState (true, juce::sendNotificationSync);
}

HomePage::~HomePage()
{
    for (int i = hubKeys.size(); --i >= 0;)
        zov::SignalHub::GetInstance().RemoveListener (hubKeys[i]);
}

void HomePage::MakePages()
{
    // All four pages are made together, so one non-null pointer means the others exist too.
    if (mainSettingPage != nullptr)
        return;
    mainSettingPage = std::make_unique<MainSettingPageContainer>();
    lightPage = std::make_unique<LightPage>();
    macroPage = std::make_unique<MouseMacroPageContainer>();
    mouseSettingPage = std::make_unique<MouseSettingPageContainer>();

    mainSettingPage->GetBackButton().onClick = [this] { BackFromMainSettings(); };
    // The lighting page restores its saved lighting before home is shown again.
    lightPage->GetBackButton().onClick = [this]
    {
        lightPage->GetSubPage().RestoreSavedLighting();
        BackToHome (*lightPage, &lightingButton);
    };
    macroPage->GetBackButton().onClick = [this] { BackToHome (*macroPage, &macroButton); };
    mouseSettingPage->GetBackButton().onClick = [this] { BackToHome (*mouseSettingPage, &mouseSettingsButton); };
    for (juce::Component* container : std::initializer_list<juce::Component*>{mainSettingPage.get(), lightPage.get(),
                                                                              macroPage.get(), mouseSettingPage.get()})
    {
        // The container does not take clicks itself, but its children do. Clicks on its empty
        // areas reach the components beneath.
        container->setInterceptsMouseClicks (false, true);
        container->setBounds (getLocalBounds());
        // Added hidden. ShowPage makes a page visible when its button is toggled.
        addChildComponent (container);
    }
    // The gear stays clickable over an open page.
    settingsButton.toFront (false);
}

MainSettingPageContainer& HomePage::GetMainSettingPage()
{
    MakePages();
    return *mainSettingPage;
}

LightPage& HomePage::GetLightPage()
{
    MakePages();
    return *lightPage;
}

MouseMacroPageContainer& HomePage::GetMacroPage()
{
    MakePages();
    return *macroPage;
}

MouseSettingPageContainer& HomePage::GetMouseSettingPage()
{
    MakePages();
    return *mouseSettingPage;
}

void HomePage::BuildPreview (const zov::SarvikMouseInfo& mouse, bool noMouse)
{
    // With no mouse, the remembered lighting is dropped, so mouseDown forwards nothing, and the
    // unlit preview is shown right away.
    if (noMouse)
    {
        shownLighting.reset();
        ShowPreview (std::nullopt);
        return;
    }
    // Read on the device thread; the preview shown stays until the mouse answers.
    previewWork.Read<std::optional<zov::sarvik::DeviceLighting>> (
        [mouse] { return zov::sarvik::ReadDeviceLighting (mouse); },
        [this, mouse] (std::optional<zov::sarvik::DeviceLighting> raw)
        {
            // Nothing when the mouse did not answer, is no longer the current one, or another
            // page shows (coming back reads the mouse again).
            if (raw && currentPage == this && CachedMouse().devicePath.equalsIgnoreCase (mouse.devicePath))
                ShowPreview (zov::sarvik::ToLightingEffect (mouse, *raw));
        });
}

void HomePage::ShowPreview (std::optional<zov::sarvik::LightingEffect> lighting)
{
    // The new preview is built in full before it replaces the old one.
    std::unique_ptr<zov::sarvik::PreviewMouseComponent> next;
    if (!lighting)
    {
        // With no lighting to show, the preview is the Off effect with clear colours, full
        // brightness and zero speed.
        next = zov::sarvik::MakeEffectPreview (zov::sarvik::Off);
        next->setBounds (kPreviewX, kPreviewY, kPreviewW, kPreviewH);
        next->SetEffect (false, juce::Colour (0x00000000), juce::Colour (0x00000000), 100, 0);
    }
    else
    {
        // Remembered so mouseDown can tell whether the shown effect reacts to clicks.
        shownLighting = lighting;
        next = zov::sarvik::MakeEffectPreview (lighting->effect);
        // An effect this program does not know is shown as the unlit mouse, as the lighting page does.
        if (next == nullptr)
            next = zov::sarvik::MakeEffectPreview (zov::sarvik::Off);
        next->setBounds (kPreviewX, kPreviewY, kPreviewW, kPreviewH);
        next->SetEffect (lighting->ringTurnOn != 0, juce::Colour (lighting->colourB), juce::Colour (lighting->colourA),
                         lighting->brightness, zov::sarvik::GetEffectSpeedValue (lighting->effect, lighting->speed));
    }
    // Replacing the pointer destroys the previous preview, which takes it off the page.
    preview = std::move (next);
    addAndMakeVisible (*preview);
    // Kept behind the gear button so the gear stays on top and clickable.
    preview->toBehind (&settingsButton);
}

void HomePage::RefreshPreview()
{
    const auto mouse = CachedMouse();
    // An empty device path in the cache means no mouse is connected.
    BuildPreview (mouse, mouse.devicePath.isEmpty());
}

void HomePage::OnMouseChanged (const zov::SarvikMouseInfo& mouse)
{
    // Ignored while another page shows. Returning home calls RefreshPreview, which reads the mouse
    // again.
    if (currentPage != this)
        return;
    // A connection type of 3 is handled the same as no mouse.
    BuildPreview (mouse, mouse.connectionType == 3);
}

void HomePage::SetHomeWidgetsVisible (bool visible)
{
    titleLabel.setVisible (visible);
    if (preview != nullptr)
        preview->setVisible (visible);
    lightingButton.setVisible (visible);
    macroButton.setVisible (visible);
    mouseSettingsButton.setVisible (visible);
}

void HomePage::ShowPage (juce::Component* page)
{
    // A null page, or the page already shown, changes nothing. This covers a second click on the
    // button of the open page.
    if (page == nullptr || page == currentPage)
        return;
    // Home hides only its own widgets. The background, drawn in paint, stays under the page that
    // is about to cover it.
    if (currentPage == this)
        SetHomeWidgetsVisible (false);
    else if (currentPage == lightPage.get())
    {
        // The lighting page restores its saved lighting whenever it is left.
        lightPage->GetSubPage().RestoreSavedLighting();
        lightPage->setVisible (false);
    }
    else
        currentPage->setVisible (false);
    page->setVisible (true);
    // The lighting page is activated each time it is shown.
    if (page == lightPage.get())
        lightPage->GetSubPage().activate();
    // Recorded so BackFromMainSettings can return to the page the gear was opened over. For
    // example, going from home to lighting to the gear sets current to main and previous to the
    // lighting page.
    previousPage = currentPage;
    currentPage = page;
}

void HomePage::ShowHome()
{
    SetHomeWidgetsVisible (true);
    previousPage = nullptr;
    currentPage = this;
}

void HomePage::BackToHome (juce::Component& container, juce::Button* opener)
{
    container.setVisible (false);
    // Not notifying keeps buttonClicked out of this. It only clears the toggle, so the next click
    // turns the button on again.
    opener->setToggleState (false, juce::dontSendNotification);
    RefreshPreview();
    ShowHome();
}

void HomePage::BackFromMainSettings()
{
    GetMainSettingPage().setVisible (false);
    settingsButton.setToggleState (false, juce::dontSendNotification);
    // The gear was opened from home, or no earlier page was recorded, so go home.
    if (previousPage == this || previousPage == nullptr)
    {
        RefreshPreview();
        ShowHome();
        return;
    }
    // Continuing the example: back from main settings shows and activates the lighting page again.
    // Current becomes lighting and previous becomes home.
    previousPage->setVisible (true);
    if (previousPage == lightPage.get())
        lightPage->GetSubPage().activate();
    currentPage = previousPage;
    previousPage = this;
}

void HomePage::buttonClicked (juce::Button* button)
{
    // A click that leaves the button off does nothing. Only the button being turned on opens its
    // page.
    if (!button->getToggleState())
        return;
    if (button == &settingsButton)
        ShowPage (&GetMainSettingPage());
    else if (button == &lightingButton)
        ShowPage (&GetLightPage());
    else if (button == &macroButton)
        ShowPage (&GetMacroPage());
    else if (button == &mouseSettingsButton)
        ShowPage (&GetMouseSettingPage());
}

void HomePage::mouseDown (const juce::MouseEvent& event)
{
    const auto mouse = CachedMouse();
    // Clicks are ignored with no mouse or before any preview exists.
    if (mouse.devicePath.isEmpty() || preview == nullptr)
        return;
    // The lighting the preview was built from (read when the mouse or its lighting changed).
    const auto& lighting = shownLighting;
    // Only a lit Trigger effect reacts to clicks. The event is converted to the preview's own
    // coordinates before it is passed on.
    if (lighting && lighting->effect == zov::sarvik::Trigger && lighting->turnOn != 0)
        preview->mouseDown (event.getEventRelativeTo (preview.get()));
}

void HomePage::paint (juce::Graphics& g)
{
    // Taken when first painted: drawn on another core meanwhile, it is ready by then.
    if (!backgroundPicture.isValid())
        backgroundPicture = zov::HomeArt::Get (HomePicture::Background);
    if (!pagesAsked)
    {
        // Made once the first frame is on its way to the screen.
        pagesAsked = true;
        // The SafePointer keeps the queued message from touching the page if it is deleted before
        // the message runs.
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<HomePage> (this)]
            {
                if (auto* self = safe.getComponent())
                    self->MakePages();
            });
    }
    if (backgroundPicture.isValid())
        g.drawImage (backgroundPicture, getLocalBounds().toFloat());
    if (titleMark.isValid())
        g.drawImage (titleMark, juce::Rectangle<float> (151.0f, 103.0f, (float) titleMark.getWidth(),
                                                        (float) titleMark.getHeight()));
    if (titleRule.isValid())
        g.drawImage (titleRule, juce::Rectangle<float> (151.0f + titleMark.getWidth() - 1.0f, 103.0f,
                                                        (float) titleRule.getWidth(), (float) titleMark.getHeight()));
}

void HomePage::resized()
{
    // Before the pages exist there is nothing to lay out. MakePages sizes them when it creates
    // them.
    if (mainSettingPage == nullptr)
        return;
    for (juce::Component* container : std::initializer_list<juce::Component*>{mainSettingPage.get(), lightPage.get(),
                                                                              macroPage.get(), mouseSettingPage.get()})
        container->setBounds (getLocalBounds());
}
} // namespace zov

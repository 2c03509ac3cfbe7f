/*
 * Keeps a copy of the connected mouse's firmware lighting and shows its effect number. The copy
 * reloads on activate and on four hub channels. RestoreSavedLighting and the destructor write the
 * copy back to the mouse, and the listener keys are kept so the destructor can remove them.
 */
#include "MouseLightSubPage.h"

#include "Common/Mouse/MouseDataCache.h"
#include "Common/Mouse/SignalHub.h"
#include "Common/Mouse/mouse_lighting_common.h"
#include "Common/logging/Logging.h"

MouseLightSubPage::MouseLightSubPage()
{
    auto& hub = zov::SignalHub::GetInstance();
    // Each listener captures this, so the destructor must remove every key before the page is
    // gone.
    for (int channel : {zov::FactoryReset, zov::MouseConnect, zov::MouseDisconnect, zov::LightingEffectChanged})
        hubKeys.add (hub.AddMouseInfoListener (channel, [this] (const zov::SarvikMouseInfo&) { Reload(); }));
}

MouseLightSubPage::~MouseLightSubPage()
{
    RestoreSavedLighting();
    for (const auto& key : hubKeys)
        zov::SignalHub::GetInstance().RemoveListener (key);
}

void MouseLightSubPage::activate()
{
    const auto mouse = zov::MouseDataCache::GetInstance()->GetMouseInfo();
    QZ_LOG_INFO ("activate, device path = {}, pid = {}, connection type = {}", mouse.devicePath.toStdString(),
                 mouse.productId, mouse.connectionType);
    Reload();
}

void MouseLightSubPage::RestoreSavedLighting()
{
    // Nothing is written if no record was ever read, or if no mouse is present now.
    if (!saved)
        return;
    const auto mouse = zov::MouseDataCache::GetInstance()->GetMouseInfo();
    if (!mouse.IsEmpty())
        zov::sarvik::WriteFWLighting (mouse, *saved);
}

void MouseLightSubPage::Reload()
{
    const auto mouse = zov::MouseDataCache::GetInstance()->GetMouseInfo();
    if (mouse.IsEmpty())
        return;
    // A failed read keeps the earlier record, so the page still shows and restores the last
    // lighting it read.
    if (auto record = zov::sarvik::ReadFWLighting (mouse))
        saved = record;
    repaint();
}

void MouseLightSubPage::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xFFBDBDBD));
    g.setFont (24.0f);
    // Shows "No mouse" only until a first record is read. After that the last effect stays on
    // screen, even after a disconnect.
    g.drawText (saved ? "Effect " + juce::String (saved->effect) : juce::String ("No mouse"),
                getLocalBounds().removeFromTop (60), juce::Justification::centred);
}

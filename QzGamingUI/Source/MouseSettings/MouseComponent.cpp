/*
 * Builds the seven hotspots over the mouse picture, fills their captions from the cached macro
 * names, and routes each button's drop, restore and save through one ButtonAssignmentRules. A new
 * operation is refused while the previous one is still busy. SignalHub connect and disconnect
 * signals refresh or clear the captions. After a write the mouse did not confirm, a timer rereads
 * that same mouse's button macros every kRecheckMs until a read answers. The answer is then stored
 * in the cache and the captions are refreshed.
 */
#include "MouseComponent.h"

#include "MousePictureArt.h"

#include <Common/Mouse/MouseDataCache.h>
#include <Common/Mouse/MouseMacroCommon.h>
#include <Common/Mouse/SignalHub.h>

namespace zov
{
using namespace sarvik;

namespace
{
// The position of one button type's hotspot, in this component's pixels.
struct HotspotPlace
{
    int type;
    juce::Rectangle<int> bounds;
};

// In the order of the buttons' types 1 to 7.
const HotspotPlace kHotspots[7] = {
    {LeftButton, {0, 54, 200, 36}},       {RightButton, {615, 51, 200, 36}},  {MiddleButton, {615, 207, 200, 36}},
    {BackwardButton, {0, 362, 200, 36}},  {ForwardButton, {0, 207, 200, 36}}, {DpiUpButton, {615, 305, 200, 36}},
    {DpiDownButton, {615, 363, 200, 36}},
};
} // namespace

// The singleton is created on the first GetInstance call; the destructor clears it, so a later
// call creates a new one.
MouseComponent* MouseComponent::instance = nullptr;

MouseComponent* MouseComponent::GetInstance()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (instance == nullptr)
        instance = new MouseComponent();
    return instance;
}

void MouseComponent::DeleteInstance()
{
    // Deleting a null pointer does nothing, and the destructor resets instance, so a second call
    // is harmless.
    delete instance;
}

// rules is declared after prompter, so prompter already exists when rules binds to it.
MouseComponent::MouseComponent()
    : background (MousePictureArt::GetMousePicture())
    , prompter (*this)
    , rules (prompter)
{
    // GetButton's index, buttonType - 1, matches only because kHotspots lists the types 1 to 7 in
    // order.
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i] = std::make_unique<MouseButton> (kHotspots[i].type, GetButtonName (kHotspots[i].type));

    const auto names = MouseDataCache::GetInstance()->GetMacroNames();
    for (auto& b : buttons)
    {
        // Buttons with no cached name keep the factory name they were built with.
        const auto it = names.find (b->GetButtonType());
        if (it != names.end())
            b->SetAssignedCaption (it->second, true, IsButtonMacroUnsaved (b->GetButtonType()));
    }

    for (auto& b : buttons)
    {
        b->dropCallback = [this] (int type, const MacroSet& record, MouseButton::Done done)
        { AssignMacroToButton (type, record, std::move (done)); };
        b->restoreCallback = [this] (int type, MouseButton::Done done) { RestoreButtonDefault (type, std::move (done)); };
        b->saveCallback = [this] (int type, MouseButton::Done done) { SaveButtonMacroToLocal (type, std::move (done)); };
        addAndMakeVisible (*b);
    }
    // Places the hotspots now; otherwise they stay without bounds until a size is set.
    resized();

    // While the mouse works on a button the picture is greyed and takes no drop or menu.
    rules.onBusyChanged = [this] (bool busy)
    {
        for (auto& b : buttons)
            b->setEnabled (!busy);
    };
    rules.onUnanswered = [this]
    {
        // Remembers which mouse left the write unconfirmed, so another mouse is never reread. A
        // repeated call restarts the timer with the latest mouse.
        unansweredMouse = MouseDataCache::GetInstance()->GetMouseInfo();
        startTimer (kRecheckMs);
    };

    auto& hub = SignalHub::GetInstance();
    connectKey =
        hub.AddMouseInfoListener (MouseConnect, [this] (const SarvikMouseInfo&) { RefreshButtonsFromCache(); });
    disconnectKey =
        hub.AddMouseInfoListener (MouseDisconnect, [this] (const SarvikMouseInfo&) { OnMouseDisconnect(); });
}

MouseComponent::~MouseComponent()
{
    // Stops the rereading and removes both hub listeners before this object goes, since they
    // capture this.
    stopTimer();
    auto& hub = SignalHub::GetInstance();
    hub.RemoveListener (connectKey);
    hub.RemoveListener (disconnectKey);
    if (instance == this)
        instance = nullptr;
}

void MouseComponent::ResetButtonCaptions()
{
    for (auto& b : buttons)
        b->ResetCaption();
}

void MouseComponent::RefreshButtonsFromCache()
{
    ResetButtonCaptions();
    const auto names = MouseDataCache::GetInstance()->GetMacroNames();
    for (const auto& [type, name] : names)
        if (type >= 1 && type <= 7)
            GetButton (type).SetAssignedCaption (name, true, IsButtonMacroUnsaved (type));
    repaint();
}

void MouseComponent::OnMouseDisconnect()
{
    // A disconnect while the cache still holds a device path leaves the captions alone.
    if (!MouseDataCache::GetInstance()->GetMouseInfo().devicePath.isEmpty())
        return;
    ResetButtonCaptions();
    repaint();
}

void MouseComponent::ShowCachedName (const juce::String& name, Mark mark)
{
    for (const auto& [type, cached] : MouseDataCache::GetInstance()->GetMacroNames())
    {
        if (type < 1 || type > 7 || cached != name)
            continue;
        // Set and Clear force the mark; Recompute asks IsButtonMacroUnsaved for that button.
        const bool unsaved = mark == Mark::Set || (mark == Mark::Recompute && IsButtonMacroUnsaved (type));
        GetButton (type).SetAssignedCaption (cached, true, unsaved);
    }
}

void MouseComponent::RefreshMacroSavedState (const juce::String& name)
{
    ShowCachedName (name, Mark::Recompute);
}

void MouseComponent::OnMacroRenamed (const juce::String& oldName, const juce::String& newName)
{
    // Buttons still cached under the old name are marked unsaved, then the new name's buttons are
    // recomputed. With equal names only the recompute runs.
    if (oldName != newName)
        ShowCachedName (oldName, Mark::Set);
    ShowCachedName (newName, Mark::Recompute);
}

void MouseComponent::MarkMacroSaved (const juce::String& name)
{
    ShowCachedName (name, Mark::Clear);
}

void MouseComponent::MarkMacroUnsaved (const juce::String& name)
{
    ShowCachedName (name, Mark::Set);
}

void MouseComponent::AssignMacroToButton (int buttonType, const MacroSet& record, std::function<void (bool)> done)
{
    // A second drop or menu choice never overlaps the first; it gets false at once.
    if (rules.IsBusy())
        return done (false);
    rules.AssignMacroToButton (buttonType, record, std::move (done));
}

void MouseComponent::RestoreButtonDefault (int buttonType, std::function<void (bool)> done)
{
    if (rules.IsBusy())
        return done (false);
    rules.RestoreButtonDefault (buttonType, std::move (done));
}

void MouseComponent::SaveButtonMacroToLocal (int buttonType, std::function<void (bool)> done)
{
    if (rules.IsBusy())
        return done (false);
    rules.SaveButtonMacroToLocal (buttonType, std::move (done));
}

void MouseComponent::timerCallback()
{
    // This tick is skipped while a reread or an operation runs; the timer keeps going and tries
    // again on the next tick.
    if (rereading.IsBusy() || rules.IsBusy())
        return;
    const auto mouse = unansweredMouse;
    // Device paths are compared ignoring case.
    if (!MouseDataCache::GetInstance()->GetMouseInfo().devicePath.equalsIgnoreCase (mouse.devicePath))
    {
        stopTimer(); // another mouse, or none: its arrival reads its buttons
        return;
    }
    using Read = std::optional<std::map<int, CachedButtonMacro>>;
    // The read runs on the mouse worker; an empty result means the mouse still did not answer, so
    // the timer keeps polling.
    rereading.Run<Read> ([mouse] { return MouseDataCache::ReadAllButtonMacrosAnswered (mouse); },
                         [this, mouse] (Read read)
                         {
                             // A stopped timer means the mouse changed meanwhile, so a late answer
                             // is dropped.
                             if (!read || !isTimerRunning())
                                 return;
                             stopTimer();
                             // Captions refresh only when the cache accepts the read for that
                             // mouse.
                             if (MouseDataCache::GetInstance()->SetMacros (mouse, std::move (*read)))
                                 RefreshButtonsFromCache();
                         });
}

void MouseComponent::paint (juce::Graphics& g)
{
    // An image that failed to load leaves only the hotspots drawn.
    if (background.isValid())
        g.drawImageAt (background, 156, 0);
}

void MouseComponent::resized()
{
    // The bounds are fixed, whatever size the component is given.
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (kHotspots[i].bounds);
}
} // namespace zov

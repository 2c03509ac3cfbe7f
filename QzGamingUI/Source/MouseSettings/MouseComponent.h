#pragma once

#include "ButtonAssignmentRules.h"
#include "MouseButton.h"

#include <Common/Mouse/SarvikMouseInfo.h>
#include <Controls/Prompter.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace zov
{
// The picture of the mouse with its seven button hotspots, shared by the performance page and
// the macro page (whichever is shown makes it its child). It shows what the mouse runs on each
// button, marks macros missing from the library, and keeps both in step with the device cache
// (hub channels 2 and 3) and with the library (through the name operations the macro page calls).
//
// One instance per program, deleted with the toolkit's other singletons at shutdown.
class MouseComponent : public juce::Component, private juce::DeletedAtShutdown, private juce::Timer
{
public:
    static MouseComponent* GetInstance();
    static void DeleteInstance();

    MouseComponent();
    ~MouseComponent() override;

    void ResetButtonCaptions();
    void RefreshButtonsFromCache();
    void OnMouseDisconnect();
    void RefreshMacroSavedState (const juce::String& name);
    void OnMacroRenamed (const juce::String& oldName, const juce::String& newName);
    void MarkMacroSaved (const juce::String& name);
    void MarkMacroUnsaved (const juce::String& name);

    // The rules' operations; each hands its result to `done` (see ButtonAssignmentRules), and
    // `done (false)` at once while the mouse still works on the previous one.
    void AssignMacroToButton (int buttonType, const sarvik::MacroSet& record, std::function<void (bool)> done);
    void RestoreButtonDefault (int buttonType, std::function<void (bool)> done);
    void SaveButtonMacroToLocal (int buttonType, std::function<void (bool)> done);

    // The mouse works on a button's assignment; the buttons are disabled meanwhile.
    bool IsWorking() const { return rules.IsBusy(); }
    // A write the mouse did not confirm: its buttons are read back once it answers again.
    bool IsWaitingForMouse() const { return isTimerRunning(); }
    static constexpr int kRecheckMs = 1000;

    // Button of a type 1 to 7.
    MouseButton& GetButton (int buttonType) { return *buttons[(size_t) (buttonType - 1)]; }
    // How the rules talk to the user; tests answer in place of the boxes.
    Prompter& GetPrompter() { return prompter; }

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int kWidth = 815;
    static constexpr int kHeight = 500;

private:
    enum class Mark
    {
        Recompute,
        Set,
        Clear
    };
    // Shows the cached name, assigned, on every button whose cached name equals the name.
    void ShowCachedName (const juce::String& name, Mark mark);
    // Reads the buttons of the mouse that left a write unconfirmed, until it answers.
    void timerCallback() override;

    juce::Image background;
    std::array<std::unique_ptr<MouseButton>, 7> buttons;
    Prompter prompter;
    ButtonAssignmentRules rules;
    MouseWorkClient rereading;
    SarvikMouseInfo unansweredMouse;
    juce::String connectKey;
    juce::String disconnectKey;

    static MouseComponent* instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseComponent)
};
} // namespace zov

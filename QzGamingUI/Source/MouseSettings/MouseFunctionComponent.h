#pragma once

#include <Common/Mouse/MouseWork.h>
#include <Common/Mouse/SignalHub.h>
#include <Common/Settings/MacroSet.h>
#include <Controls/Prompter.h>
#include <Macro/MacroEditComponent_Mouse.h>
#include <Macro/MacroListComponent_Mouse.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zov
{
// The common functions of the performance page: six rows from mouse.json "Functions" that the
// user drags onto the mouse picture's buttons or edits in the macro editor. After an edit the
// whole list is stored in mouse.json and written to the mouse on MouseWork; the rows are disabled
// (no drag, no edit) until the mouse has taken it. A failed save is told and the row goes back to
// what the file holds; a write the mouse did not take is told and made again once it answers:
// a few quiet tries further and further apart, then on the mouse's next arrival or notice.
class MouseFunctionComponent : public juce::Component, public juce::ChangeListener, public juce::ChangeBroadcaster
{
public:
    static constexpr int kRowCount = 6;

    explicit MouseFunctionComponent (const std::vector<zov::sarvik::MacroSet>& functions);
    ~MouseFunctionComponent() override;

    // Opens the editor on a record with the list of existing records, inside the given parent,
    // and returns; `finished` gets the edited record on OK, nothing on Cancel. The default is the
    // macro editor dialog, modal, owned by the panel (it goes with the panel).
    using Finished = std::function<void (std::optional<zov::sarvik::MacroSet> edited)>;
    using EditorRunner = std::function<void (const juce::String& title, const zov::sarvik::MacroSet& record,
                                             const std::vector<zov::sarvik::MacroSet>& existing,
                                             juce::Component* parent, Finished finished)>;
    EditorRunner runEditor;

    // Opens the editor for the row at index, whose record is given; the row, the file and the
    // mouse take the edited record on OK.
    void EditFunction (int index, const zov::sarvik::MacroSet& rowRecord);
    // Whether an edit is running (its editor is open).
    bool IsEditing() const { return editing; }
    // The edited list is still on its way to the mouse.
    bool IsWriting() const { return work.IsBusy(); }
    // The mouse did not take the list: it is written again once it answers.
    bool IsWaitingForMouse() const { return rewrite.isTimerRunning() || waitingForArrival || rewriting.IsBusy(); }
    // The tries ran out: the list waits for the mouse's next arrival or notice.
    bool IsWaitingForArrival() const { return waitingForArrival; }
    static constexpr int kRewriteMs = 1000;
    // The pauses before each quiet try after a write the mouse did not take (each try asks the
    // mouse once); after the last the panel asks no more until the mouse shows up.
    std::vector<int> rewriteDelaysMs{kRewriteMs, 2000, 4000, 8000, 15000, 30000, 60000, 60000};
    // Ends a running edit as Cancel: the owner is about to replace this panel.
    void CancelEdit();
    // Called once when the running edit has ended (panel still alive).
    std::function<void()> onEditEnded;

    const std::array<std::unique_ptr<zov::MacroListComponent_Mouse>, kRowCount>& GetRows() const { return rows; }
    // Every record of the list, the shown rows first.
    const std::vector<zov::sarvik::MacroSet>& GetRecords() const { return records; }
    // False when mouse.json could not be written.
    static bool SaveFunctions (const std::vector<zov::sarvik::MacroSet>& functions);
    // The boxes of a failed save or write.
    zov::Prompter prompter{*this};

    // The records the mouse may take: those numbered for the common-function slots 8 to 14
    // (1 to 7 belong to the buttons); the others are logged and left out.
    static std::vector<zov::sarvik::MacroSet> WritableFunctions (const std::vector<zov::sarvik::MacroSet>& functions);

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void resized() override;

    // The default runner.
    void RunMacroEditor (const juce::String& title, const zov::sarvik::MacroSet& record,
                         const std::vector<zov::sarvik::MacroSet>& existing, juce::Component* parent, Finished finished);

private:
    void EditEnded (int index, const std::optional<zov::sarvik::MacroSet>& edited);
    void WriteToMouse (bool afterEdit);
    void MouseAnswered();

    struct Rewrite : juce::Timer
    {
        std::function<void()> fn;
        void timerCallback() override { fn(); }
    };
    Rewrite rewrite;
    int rewriteTries = 0;
    bool waitingForArrival = false;
    bool toldGaveUp = false;
    static constexpr int kAnswerChannels[3] = {zov::MouseConnect, zov::DeviceDPIChanged, zov::MouseNotification};
    std::array<juce::String, 3> hubKeys;

    std::vector<zov::sarvik::MacroSet> records;
    std::array<std::unique_ptr<zov::MacroListComponent_Mouse>, kRowCount> rows;
    bool editing = false;
    bool editCancelled = false;
    std::unique_ptr<zov::MacroEditComponent_Mouse> openEditor;
    zov::MouseWorkClient work;
    zov::MouseWorkClient rewriting;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MouseFunctionComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseFunctionComponent)
};
} // namespace zov

#include "MouseFunctionComponent.h"

#include <Common/Logging/Logging.h>
#include <Common/Mouse/MouseDataCache.h>
#include <Common/Mouse/MouseDeviceInfo.h>
#include <Common/Mouse/MouseMacroCommon.h>
#include <Common/Mouse/SignalHub.h>
#include <Common/Settings/MouseJson.h>
#include <Controls/Boxes.h>
#include <Macro/MacroEditComponent_Mouse.h>

namespace zov
{
using zov::sarvik::MacroSet;

namespace
{
constexpr int kFirstFunctionSlot = 8;
constexpr int kLastFunctionSlot = 14;
} // namespace

MouseFunctionComponent::MouseFunctionComponent (const std::vector<MacroSet>& functions)
    : records (functions)
{
    runEditor = [this] (const juce::String& title, const MacroSet& record, const std::vector<MacroSet>& existing,
                        juce::Component* parent, Finished finished)
    { RunMacroEditor (title, record, existing, parent, std::move (finished)); };

    // The panel has six rows; a longer list keeps its extra records (in the file too), unshown.
    for (size_t i = 0; i < records.size() && i < (size_t) kRowCount; ++i)
    {
        auto row = std::make_unique<zov::MacroListComponent_Mouse> (records[i], (uint8_t) 1);
        row->SetIndex ((int) i);
        row->onEdit = [this] (int index, const MacroSet& record) { EditFunction (index, record); };
        row->addChangeListener (this);
        addAndMakeVisible (*row);
        rows[i] = std::move (row);
    }

    rewrite.fn = [this]
    {
        rewrite.stopTimer();
        if (!work.IsBusy() && !rewriting.IsBusy())
            WriteToMouse (false);
        else
            rewrite.startTimer (rewriteDelaysMs.empty() ? kRewriteMs : rewriteDelaysMs.front());
    };
    // A mouse that arrives or sends a notice answers again: the list it lacks is written now,
    // also after the tries ran out.
    auto& hub = zov::SignalHub::GetInstance();
    for (size_t i = 0; i < hubKeys.size(); ++i)
        hubKeys[i] =
            hub.AddMouseInfoListener (kAnswerChannels[i], [this] (const zov::SarvikMouseInfo&) { MouseAnswered(); });
    work.onBusyChanged = [this] (bool busy)
    {
        for (auto& row : rows)
            if (row != nullptr)
                row->setEnabled (!busy);
    };
}

MouseFunctionComponent::~MouseFunctionComponent()
{
    for (const auto& key : hubKeys)
        zov::SignalHub::GetInstance().RemoveListener (key);
    rewrite.stopTimer();
    masterReference.clear();
    for (auto& row : rows)
        if (row != nullptr)
            row->removeChangeListener (this);
}

void MouseFunctionComponent::RunMacroEditor (const juce::String& title, const MacroSet& record,
                                             const std::vector<MacroSet>& existing, juce::Component* parent,
                                             Finished finished)
{
    if (openEditor != nullptr)
        return;
    openEditor = std::make_unique<zov::MacroEditComponent_Mouse> (title, record, existing);
    auto& editor = *openEditor;
    if (parent != nullptr)
    {
        parent->addAndMakeVisible (editor);
        editor.setBounds (parent->getLocalBounds().withSizeKeepingCentre (editor.kWidth, editor.kHeight));
    }
    else
    {
        editor.setSize (editor.kWidth, editor.kHeight);
        editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor.setVisible (true);
    }
    // Not deleted by the toolkit: the panel owns it, and a panel going away takes it along. Only its
    // own OK or Cancel ends it; a minimised window does not.
    juce::Component::SafePointer<zov::MacroEditComponent_Mouse> safe (&editor);
    zov::Boxes::KeepModal (
        editor, [safe] { return safe == nullptr || safe->GetResult() != -1; },
        [self = juce::WeakReference<MouseFunctionComponent> (this), finished = std::move (finished)] (int result)
        {
            if (self == nullptr)
                return;
            // Deleted when this call ends, after the result is handled.
            const std::unique_ptr<zov::MacroEditComponent_Mouse> closed = std::move (self->openEditor);
            if (closed != nullptr && result == 1)
                finished (closed->GetMacro());
            else
                finished (std::nullopt);
        });
}

void MouseFunctionComponent::EditFunction (int index, const MacroSet& rowRecord)
{
    if (editing || work.IsBusy() || index < 0 || index >= (int) records.size() || index >= kRowCount || !runEditor)
        return;

    const auto existing = zov::sarvik::GetMouseJson()->GetFunctions();
    editing = true;
    editCancelled = false;
    runEditor (TRANS ("Edit Macro"), rowRecord, existing, getParentComponent(),
               [self = juce::WeakReference<MouseFunctionComponent> (this), index] (std::optional<MacroSet> edited)
               {
                   // The owner keeps the panel alive while an edit runs (it cancels and swaps it
                   // later), but a panel gone anyway must not be touched.
                   if (self != nullptr)
                       self->EditEnded (index, edited);
               });
}

void MouseFunctionComponent::EditEnded (int index, const std::optional<MacroSet>& edited)
{
    if (!editing)
        return;
    editing = false;
    if (auto ended = std::exchange (onEditEnded, nullptr))
        ended();
    if (!edited || editCancelled)
        return;

    const auto previous = records;
    records[(size_t) index] = *edited;
    if (!SaveFunctions (records))
    {
        // The file keeps the previous list, and so do the row and the panel's list: a later
        // save must not carry this edit along unseen.
        records = previous;
        QZ_LOG_ERROR ("The common function \"{}\" was not saved to mouse.json", edited->Name.toStdString());
        if (prompter.Message)
            prompter.Message (TRANS ("Mouse Settings"), TRANS ("The common function was not saved: the settings file cannot be written."));
        return;
    }
    if (rows[(size_t) index] != nullptr)
        rows[(size_t) index]->ShowMacroSet (*edited);
    WriteToMouse (true);
}

void MouseFunctionComponent::WriteToMouse (bool afterEdit)
{
    rewrite.stopTimer();
    // The mouse gets the shown rows; the unshown records stay in the file only.
    const auto shown =
        std::vector<MacroSet> (records.begin(), records.begin() + juce::jmin ((int) records.size(), kRowCount));
    // A write after an edit holds the rows; a write again after a silence goes on in the
    // background, and asks the mouse first so a mouse still silent costs one read.
    std::function<bool()> job = [writable = WritableFunctions (shown), afterEdit]
    {
        // Without a mouse the file is all there is to change.
        const auto mouse = zov::MouseDataCache::GetInstance()->GetMouseInfo();
        if (mouse.devicePath.isEmpty())
            return true;
        if (!afterEdit && !zov::sarvik::ReadDeviceInfo (mouse.devicePath))
            return false;
        return zov::sarvik::WriteAllMacrosToMouse (writable);
    };
    std::function<void (bool)> done = [this, tellFailure = afterEdit] (bool written)
    {
        if (written)
        {
            rewriteTries = 0;
            waitingForArrival = false;
            return;
        }
        if (work.IsBusy() && !tellFailure)
            return; // a later edit's write is under way
        if (tellFailure)
        {
            rewriteTries = 0;
            waitingForArrival = false;
            toldGaveUp = false;
        }
        // The file holds the functions (the mouse keeps copies): they are written again
        // once the mouse answers, and the user knows where they stand. The quiet tries
        // come further apart and end; the mouse's next arrival or notice writes them then.
        if (rewriteTries < (int) rewriteDelaysMs.size())
        {
            QZ_LOG_WARNING ("The common functions did not reach the mouse: written again once it answers");
            rewrite.startTimer (rewriteDelaysMs[(size_t) rewriteTries++]);
        }
        else
        {
            QZ_LOG_WARNING ("The common functions did not reach the mouse after {} tries: written on its next "
                            "arrival",
                            rewriteTries);
            waitingForArrival = true;
        }
        if (tellFailure && prompter.Message)
            prompter.Message (TRANS ("Mouse Settings"),
                              TRANS ("The mouse did not answer. The common function is saved on this PC and is written "
                                     "to the mouse once it answers again."));
        else if (waitingForArrival && !std::exchange (toldGaveUp, true) && prompter.Message)
            prompter.Message (TRANS ("Mouse Settings"),
                              TRANS ("The mouse still does not answer. The common functions are saved on this PC and "
                                     "are written to the mouse when it is connected again."));
    };
    if (afterEdit)
        work.RunForUser<bool> (std::move (job), std::move (done));
    else
        rewriting.Run<bool> (std::move (job), std::move (done));
}

void MouseFunctionComponent::MouseAnswered()
{
    if (!IsWaitingForMouse() || work.IsBusy() || rewriting.IsBusy())
        return;
    rewriteTries = 0;
    waitingForArrival = false;
    WriteToMouse (false);
}

void MouseFunctionComponent::CancelEdit()
{
    if (!editing)
        return;
    editCancelled = true;
    // Closes the panel's own editor; a runner of another kind sees the flag.
    if (openEditor != nullptr)
        openEditor->Cancel();
}

bool MouseFunctionComponent::SaveFunctions (const std::vector<MacroSet>& functions)
{
    auto* json = zov::sarvik::GetMouseJson();
    json->SetFunctions (functions);
    return json->Save();
}

std::vector<MacroSet> MouseFunctionComponent::WritableFunctions (const std::vector<MacroSet>& functions)
{
    std::vector<MacroSet> writable;
    for (const auto& f : functions)
    {
        if (f.MacroNumber >= kFirstFunctionSlot && f.MacroNumber <= kLastFunctionSlot)
            writable.push_back (f);
        else
            QZ_LOG_ERROR ("Common function \"{}\" has macro number {}, outside {} to {}: not written to the mouse",
                          f.Name.toStdString(), (int) f.MacroNumber, kFirstFunctionSlot, kLastFunctionSlot);
    }
    return writable;
}

void MouseFunctionComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    sendChangeMessage();
}

void MouseFunctionComponent::resized()
{
    const int width = getWidth();
    int remaining = getHeight();
    int y = 0;
    for (auto& row : rows)
    {
        const int height = juce::jmin (40, remaining);
        remaining -= height;
        const int gap = juce::jmin (16, remaining);
        remaining -= gap;
        if (row != nullptr)
            row->setBounds (0, y, width, height);
        y += height + gap;
    }
}
} // namespace zov

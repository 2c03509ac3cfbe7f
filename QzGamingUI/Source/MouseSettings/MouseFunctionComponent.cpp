#include "MouseFunctionComponent.h"

#include <Common/Logging/Logging.h>
#include <Common/Mouse/MouseMacroCommon.h>
#include <Common/Settings/MouseJson.h>
#include <Macro/MacroEditComponent_Mouse.h>

using zov::sarvik::MacroSet;

namespace
{
constexpr int kFirstFunctionSlot = 8;
constexpr int kLastFunctionSlot = 14;
} // namespace

MouseFunctionComponent::MouseFunctionComponent (const std::vector<MacroSet>& functions)
    : runEditor (&MouseFunctionComponent::RunMacroEditor)
    , records (functions)
{
    // The panel has six rows; a longer list keeps its extra records (in the file too), unshown.
    for (size_t i = 0; i < records.size() && i < (size_t) kRowCount; ++i)
    {
        auto row = std::make_unique<zov::MacroListComponent_Mouse> (records[i], (uint8_t) 1);
        row->SetIndex ((int) i);
        row->onEdit = [this] (int index, MacroSet& record) { EditFunction (index, record); };
        row->addChangeListener (this);
        addAndMakeVisible (*row);
        rows[i] = std::move (row);
    }
}

MouseFunctionComponent::~MouseFunctionComponent()
{
    masterReference.clear();
    for (auto& row : rows)
        if (row != nullptr)
            row->removeChangeListener (this);
}

std::optional<MacroSet> MouseFunctionComponent::RunMacroEditor (const juce::String& title, const MacroSet& record,
                                                                const std::vector<MacroSet>& existing,
                                                                juce::Component* parent)
{
    zov::MacroEditComponent_Mouse editor (title, record, existing);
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
#if JUCE_MODAL_LOOPS_PERMITTED
    const int result = editor.runModalLoop();
#else
    const int result = 0;
#endif
    if (result == 0)
        return std::nullopt;
    return editor.GetMacro();
}

void MouseFunctionComponent::EditFunction (int index, MacroSet& rowRecord)
{
    if (editing || index < 0 || index >= (int) records.size() || index >= kRowCount)
        return;

    const auto existing = zov::sarvik::GetMouseJson()->GetFunctions();
    juce::WeakReference<MouseFunctionComponent> self (this);
    editing = true;
    editCancelled = false;
    const auto edited = runEditor ? runEditor (TRANS ("Edit Macro"), rowRecord, existing, getParentComponent())
                                  : std::optional<MacroSet>();
    // The owner keeps the panel alive while an edit runs (it cancels and swaps it later), but a
    // panel gone anyway must not be touched.
    if (self == nullptr)
        return;
    editing = false;
    if (auto ended = std::exchange (onEditEnded, nullptr))
        ended();
    if (!edited || editCancelled)
        return;

    records[(size_t) index] = *edited;
    SaveFunctions (records);
    // The mouse gets the shown rows; the unshown records stay in the file only.
    const auto shown =
        std::vector<MacroSet> (records.begin(), records.begin() + juce::jmin ((int) records.size(), kRowCount));
    zov::sarvik::WriteAllMacrosToMouse (WritableFunctions (shown));
    rowRecord = *edited;
    if (rows[(size_t) index] != nullptr)
        rows[(size_t) index]->repaint();
}

void MouseFunctionComponent::CancelEdit()
{
    if (!editing)
        return;
    editCancelled = true;
    // Ends the editor's loop when it is the modal one; a runner of another kind sees the flag.
    if (auto* modal = juce::Component::getCurrentlyModalComponent())
        if (isParentOf (modal) || (getParentComponent() != nullptr && getParentComponent()->isParentOf (modal)))
            modal->exitModalState (0);
}

void MouseFunctionComponent::SaveFunctions (const std::vector<MacroSet>& functions)
{
    auto* json = zov::sarvik::GetMouseJson();
    json->SetFunctions (functions);
    json->Save();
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

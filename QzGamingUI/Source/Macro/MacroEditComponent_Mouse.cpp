/*
 * Builds the modal macro editor and runs it from its buttons. The three tabs form one radio group
 * whose clicks reach buttonClicked, which shows or hides the matching page from the tab's toggle
 * state. OK calls SaveMacro: it reads the record from the active tab's page, refuses empty content
 * and any name another record displays, then Finish(1). Cancel calls Finish(0). Finish stores the
 * result, leaves the modal state and hides. The editor drags itself by presses on any area that no
 * child takes.
 */
#include "MacroEditComponent_Mouse.h"

#include "MacroPanel.h"
#include "PredefinedFunctionLists.h"

#include <Controls/ControlSeams.h>

namespace zov
{
// The Key page gets the whole record, while the System and Command pages get only its predefined
// id.
MacroEditComponent_Mouse::MacroEditComponent_Mouse (const juce::String& title, const sarvik::MacroSet& macro,
                                                    const std::vector<sarvik::MacroSet>& records)
    : record (macro)
    , existing (records)
    , okButton (TRANS ("OK"), true, true)
    , cancelButton (TRANS ("Cancel"), false, true)
    , keyTab (TRANS ("Key"))
    , systemTab (TRANS ("System"))
    , commandTab (TRANS ("Command"))
    , page1 (macro)
    , page2 (macro.PredefinedMacroID)
    , page3 (macro.PredefinedMacroID)
{
    titleLabel.setName (title);
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    titleLabel.setFont (ControlSeams::GetInterfaceFont (26.0f));
    // The title bar is where a user grabs the editor to move it.
    titleLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (titleLabel);

    // Pages start hidden; toggling a tab on is the only thing that shows one.
    for (auto* page : pages)
        addChildComponent (*page);

    const auto tabFont = ControlSeams::GetInterfaceFont (32.0f);
    // All tabs share the widest text's width, rounded up so no text is cut.
    int tabWidth = 0;
    for (auto* tab : tabs)
        tabWidth = juce::jmax (tabWidth, (int) std::ceil (tabFont.getStringWidthFloat (tab->getButtonText())));
    juce::Grid grid;
    for (auto* tab : tabs)
    {
        tab->SetFont (tabFont);
        tab->setSize (tabWidth, 46);
        tab->addListener (this);
        tab->setRadioGroupId (1);
        tab->setClickingTogglesState (true);
        addAndMakeVisible (*tab);
        grid.items.add (juce::GridItem (*tab).withSize ((float) tabWidth, 46.0f));
    }
    grid.autoFlow = juce::Grid::AutoFlow::column;
    grid.justifyItems = juce::Grid::JustifyItems::center;
    grid.alignItems = juce::Grid::AlignItems::center;
    grid.justifyContent = juce::Grid::JustifyContent::center;
    grid.alignContent = juce::Grid::AlignContent::center;
    grid.columnGap = juce::Grid::Px (72);
    grid.rowGap = juce::Grid::Px (72);
    // The tabs sit in one row, centred in a 46-high band at y 80 across the full width, 72 pixels
    // apart.
    grid.performLayout ({0, 80, kWidth, 46});

    // Cancel sits on the left and OK on the right, 8 pixels apart (Cancel ends at 428, OK starts
    // at 436).
    okButton.setBounds (436, 758, 154, 36);
    okButton.onClick = [this] { SaveMacro(); };
    addAndMakeVisible (okButton);
    cancelButton.setBounds (274, 758, 154, 36);
    cancelButton.onClick = [this] { Cancel(); };
    addAndMakeVisible (cancelButton);

    // Setting the size runs resized, which lays every page over the whole editor.
    setSize (kWidth, kHeight);

    // The pages lie over the whole editor; the tabs and buttons must stay in front of them.
    for (auto* tab : tabs)
        tab->toFront (false);
    okButton.toFront (false);
    cancelButton.toFront (false);

    const auto initial = InitialTab (record);
    if (initial != NoTab)
        tabs[(size_t) initial]->setToggleState (true, juce::sendNotificationSync);
}

MacroEditComponent_Mouse::~MacroEditComponent_Mouse()
{
    for (auto* tab : tabs)
        tab->removeListener (this);
}

// The System lists are checked before the Command lists, so an id in both opens on System.
MacroEditComponent_Mouse::Tab MacroEditComponent_Mouse::InitialTab (const sarvik::MacroSet& macro)
{
    switch (macro.MacroType)
    {
        case sarvik::MacroTypeKeystroke:
        case sarvik::MacroTypeSequence:
            return KeyTab;
        case sarvik::MacroTypePredefined:
        {
            const auto id = macro.PredefinedMacroID;
            if (ListContains (MouseShortcutNames(), id) || ListContains (MediaShortcutNames(), id))
                return SystemTab;
            if (ListContains (WindowsShortcutNames(), id) || ListContains (ScalingShortcutNames(), id) ||
                ListContains (CommonShortcutNames(), id))
                return CommandTab;
            return NoTab;
        }
        default:
            return NoTab;
    }
}

MacroEditComponent_Mouse::Tab MacroEditComponent_Mouse::GetActiveTab() const
{
    // Relies on the order of tabs matching the enum values 0..2.
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i]->getToggleState())
            return (Tab) i;
    return NoTab;
}

void MacroEditComponent_Mouse::buttonClicked (juce::Button* button)
{
    for (size_t i = 0; i < tabs.size(); ++i)
    {
        // Buttons other than the tabs are ignored.
        if (button != tabs[i])
            continue;
        const bool on = tabs[i]->getToggleState();
        pages[i]->setVisible (on);
        // Clicks on the page's empty parts reach the editor, which is dragged by them.
        pages[i]->setInterceptsMouseClicks (false, true);
    }
}

void MacroEditComponent_Mouse::SaveMacro()
{
    // With NoTab the record stays as it came in and still goes through the checks below.
    const auto tab = GetActiveTab();
    if (tab == KeyTab)
    {
        record = page1.BuildMacroRecord();
    }
    else if (tab == SystemTab || tab == CommandTab)
    {
        const auto id = tab == SystemTab ? page2.GetSelectedId() : page3.GetSelectedId();
        record.MacroType = sarvik::MacroTypePredefined;
        record.PredefinedMacroID = id;
        record.Name = juce::translate (sarvik::GetPredefinedFunctionName (id));
        // Only DoubleClick from the System tab sets these. Any other predefined choice keeps the
        // repeat fields the record came with.
        if (tab == SystemTab && id == (uint16_t) sarvik::PredefinedFunction::DoubleClick)
        {
            record.RepeatOption = 2;
            record.RepeatData = 2;
        }
    }

    // On either refusal the editor stays open and GetResult stays -1.
    if (record.IsEmpty())
    {
        prompter.Message (TRANS ("Mouse Macro"), TRANS ("Empty macro content is not supported."));
        return;
    }
    for (const auto& other : existing)
    {
        const auto shown = sarvik::GetMacroDisplayName (other.MacroType, other.PredefinedMacroID, other.Name);
        // The comparison uses the name each other record displays. A record with the same ID is
        // skipped, so renaming nothing does not clash with itself.
        if (shown == record.Name && other.ID != record.ID)
        {
            prompter.Message (TRANS ("Mouse Macro"), TRANS ("Duplicate macro name, please rename it."));
            return;
        }
    }
    Finish (1);
}

void MacroEditComponent_Mouse::Cancel()
{
    Finish (0);
}

void MacroEditComponent_Mouse::Finish (int modalResult)
{
    // An editor taken off its page (the page is going) has nobody left to answer.
    if (getParentComponent() == nullptr && !isOnDesktop())
        return;
    // The result is stored before leaving the modal state, so anything woken by the exit can read
    // it.
    result = modalResult;
    // The false argument asks whether the editor is modal at all, not only topmost. An editor
    // shown without a modal state just hides.
    if (isCurrentlyModal (false))
        exitModalState (modalResult);
    setVisible (false);
}

void MacroEditComponent_Mouse::mouseDown (const juce::MouseEvent& event)
{
    dragger.startDraggingComponent (this, event);
}

void MacroEditComponent_Mouse::mouseDrag (const juce::MouseEvent& event)
{
    dragger.dragComponent (this, event, &constrainer);
}

void MacroEditComponent_Mouse::paint (juce::Graphics& g)
{
    PaintMacroPanel (g, getWidth(), getHeight());
    g.setColour (juce::Colour (0xff003345));
    g.drawLine (0.0f, 60.0f, (float) getWidth(), 60.0f, 2.0f);
    g.drawLine (16.0f, 128.0f, 590.0f, 128.0f, 2.0f);
    g.drawRect (0, 0, getWidth(), 60, 1);
}

void MacroEditComponent_Mouse::resized()
{
    // Allowing no part of the editor off any edge keeps it whole inside the area it is dragged in.
    constrainer.setMinimumOnscreenAmounts (getHeight(), getWidth(), getHeight(), getWidth());
    // The margins are clamped so a small editor gets zero-sized bounds rather than negative ones.
    titleLabel.setBounds (16, 16, juce::jmax (0, getWidth() - 32), juce::jmax (0, juce::jmin (getHeight() - 32, 28)));
    for (auto* page : pages)
        page->setBounds (getLocalBounds());
}
} // namespace zov

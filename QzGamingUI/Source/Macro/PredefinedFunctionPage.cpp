/*
 * Builds a page of radio buttons for choosing one predefined function. The buttons are laid out
 * group by group, each group under a title and a separator line. The constructor lays out every
 * group from top to bottom, then turns on the button for the preselected id. buttonClicked keeps
 * selectedId equal to the id of the button that is on. Every button on the page shares one radio
 * group, so only one function can be selected at a time.
 */
#include "PredefinedFunctionPage.h"

#include "MacroEditComponent_Mouse.h"

#include <Common/Settings/MacroSet.h>
#include <Controls/ControlSeams.h>

namespace zov
{
namespace
{
constexpr int kPageWidth = MacroEditComponent_Mouse::kWidth, kPageHeight = MacroEditComponent_Mouse::kHeight;
constexpr int kMargin = 18, kButtonHeight = 24, kGap = 16;
constexpr int kUsableWidth = kPageWidth - 2 * kMargin;
} // namespace

PredefinedFunctionPage::PredefinedFunctionPage (uint16_t preselectedId, std::vector<Group> pageGroups, int columnCount)
    : groups (std::move (pageGroups))
    , columns (columnCount)
    , cellWidth (kUsableWidth / columnCount)
    , selectedId (sarvik::kPredefinedNone)
{
    setSize (kPageWidth, kPageHeight);
    int y = 154;
    for (const auto& group : groups)
        y = BuildGroup (y, group);

    for (auto& button : buttons)
    {
        // Each button's component ID holds its function id as decimal text.
        if ((uint16_t) button->getComponentID().getIntValue() == preselectedId)
        {
            // A synchronous notification runs buttonClicked before the constructor returns, so
            // selectedId is already set.
            button->setToggleState (true, juce::sendNotificationSync);
            break;
        }
    }
}

PredefinedFunctionPage::~PredefinedFunctionPage()
{
    for (auto& button : buttons)
        button->removeListener (this);
}

int PredefinedFunctionPage::BuildGroup (int y, const Group& group)
{
    const auto titleFont = ControlSeams::GetInterfaceFont (24.0f);
    const int titleHeight = (int) titleFont.getHeight() + 2;

    auto title = std::make_unique<juce::Label>();
    title->setText (group.title, juce::dontSendNotification);
    title->setJustificationType (juce::Justification::centredLeft);
    title->setColour (juce::Label::textColourId, juce::Colours::white);
    title->setFont (titleFont);
    title->setBounds (kMargin, y, kUsableWidth, titleHeight);
    addAndMakeVisible (*title);
    titles.push_back (std::move (title));

    const int t = y + titleHeight + 4;
    // The separator sits 4 pixels under the title and spans the usable width.
    lines.emplace_back ((float) kMargin, (float) t, (float) (kMargin + kUsableWidth), (float) t);

    juce::Grid grid;
    for (const auto id : *group.ids)
    {
        auto button = std::make_unique<RadioButton> (juce::translate (sarvik::GetPredefinedFunctionName (id)));
        // Group 1 is shared across all groups, so turning one button on turns every other button
        // on the page off.
        button->setRadioGroupId (1);
        button->addListener (this);
        button->setBounds (0, 0, cellWidth, kButtonHeight);
        button->setComponentID (juce::String (id));
        addAndMakeVisible (*button);
        grid.items.add (juce::GridItem().withSize ((float) cellWidth, (float) kButtonHeight));
        buttons.push_back (std::move (button));
    }

    // Rounds up: 8 ids in 3 columns make 3 rows.
    const int rows = ((int) group.ids->size() + columns - 1) / columns;
    using Track = juce::Grid::TrackInfo;
    for (int c = 0; c < columns; ++c)
        grid.templateColumns.add (Track (juce::Grid::Fr (1)));
    for (int r = 0; r < rows; ++r)
        grid.templateRows.add (Track (juce::Grid::Fr (1)));
    grid.columnGap = juce::Grid::Px (kGap);
    grid.rowGap = juce::Grid::Px (kGap);
    grid.justifyItems = juce::Grid::JustifyItems::center;
    grid.alignItems = juce::Grid::AlignItems::center;
    grid.justifyContent = juce::Grid::JustifyContent::center;
    grid.alignContent = juce::Grid::AlignContent::center;
    // Fills down each column first, so the first rows' worth of ids make up the first column.
    grid.autoFlow = juce::Grid::AutoFlow::column;

    // For 3 rows: 5 × 16 + 3 × 24 = 152 pixels. Taking away the two 16-pixel row gaps leaves three
    // 40-pixel tracks, and a 24-pixel button is centred in each.
    const juce::Rectangle<int> area (kMargin, t + 2, kUsableWidth, (rows + 2) * kGap + rows * kButtonHeight);
    grid.performLayout (area);
    // The cells are narrower than the buttons (three of 190 in 570 with gaps): each button keeps
    // its size, centred where the grid put its item.
    const auto first = buttons.size() - group.ids->size();
    for (int i = 0; i < grid.items.size(); ++i)
        buttons[first + (size_t) i]->setCentrePosition (grid.items[i].currentBounds.getCentre().roundToInt());
    // The next group starts one gap below this grid.
    return area.getBottom() + kGap;
}

bool PredefinedFunctionPage::ContainsId (uint16_t id) const
{
    for (const auto& group : groups)
        if (ListContains (*group.ids, id))
            return true;
    return false;
}

void PredefinedFunctionPage::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff003345));
    for (const auto& line : lines)
        g.drawLine (line, lineThickness);
}

void PredefinedFunctionPage::buttonClicked (juce::Button* button)
{
    // Only the button being turned on updates the selection, so turning a button off changes
    // nothing.
    if (button->getToggleState())
        selectedId = (uint16_t) button->getComponentID().getIntValue();
}
} // namespace zov

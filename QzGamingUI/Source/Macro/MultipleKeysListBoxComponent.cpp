/*
 * Serves a list of key rows (name and delay) to a JUCE list box, as that list box's model. AddItem
 * and ClearItems change the rows vector and refresh the list box. For each visible row,
 * refreshComponentForRow builds or reuses a MultipleKeysListBoxItem. A delay edited in an item
 * comes back through StoreDelay, which updates the row and then passes the edit on through
 * onDelayChanged.
 */
#include "MultipleKeysListBoxComponent.h"

#include "MultipleKeysListBoxItem.h"

namespace zov
{
MultipleKeysListBoxComponent::MultipleKeysListBoxComponent()
{
    listBox.setModel (this);
    // Matches the 52-pixel height each row item gives itself.
    listBox.setRowHeight (52);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colour (0));
    listBox.setLookAndFeel (&scrollbarFeel);
    addAndMakeVisible (listBox);
    setSize (210, 468);
}

MultipleKeysListBoxComponent::~MultipleKeysListBoxComponent()
{
    // The row components go before the model they call back into.
    listBox.setModel (nullptr);
    // Detaches scrollbarFeel so the list box keeps no pointer to it once the members are
    // destroyed.
    listBox.setLookAndFeel (nullptr);
}

void MultipleKeysListBoxComponent::AddItem (const juce::String& text, int delay)
{
    rows.push_back ({text, delay});
    // The list box learns the new row count before scrolling, so the viewport's content is already
    // tall enough. The scroll puts the last row at the bottom: 12 rows of 52 make 624 pixels, and
    // with a 468-pixel view the top becomes 156. When the rows fit, jmax keeps the top at 0.
    listBox.updateContent();
    if (auto* viewport = listBox.getViewport())
    {
        const int contentHeight = getNumRows() * listBox.getRowHeight();
        viewport->setViewPosition (viewport->getViewPositionX(),
                                   juce::jmax (0, contentHeight - viewport->getViewHeight()));
    }
}

void MultipleKeysListBoxComponent::ClearItems()
{
    rows.clear();
    listBox.updateContent();
}

void MultipleKeysListBoxComponent::resized()
{
    listBox.setBounds (getLocalBounds());
}

int MultipleKeysListBoxComponent::getNumRows()
{
    return (int) rows.size();
}

juce::Component* MultipleKeysListBoxComponent::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // The list box also asks for the empty slots past the last row. It owns any component it
    // passes in, so that component is deleted and the slot stays empty.
    if (row < 0 || row >= (int) rows.size())
    {
        delete existing;
        return nullptr;
    }

    const auto& line = rows[(size_t) row];
    // A reused item is rebound to this row's text, delay and index. It keeps the callback set when
    // it was made.
    if (auto* item = dynamic_cast<MultipleKeysListBoxItem*> (existing))
    {
        item->Update (line.text, line.delay, row);
        return item;
    }
    delete existing;

    auto* item = new MultipleKeysListBoxItem (line.text, line.delay, row);
    // The item passes the row it shows at the time of the edit, not the one it was made for.
    item->onDelayChanged = [this] (int itemRow, int ms) { StoreDelay (itemRow, ms); };
    return item;
}

void MultipleKeysListBoxComponent::StoreDelay (int row, int ms)
{
    if (row < 0 || row >= (int) rows.size())
        return;
    // The row is updated before the listener hears of the edit, so GetItems already shows the new
    // delay.
    rows[(size_t) row].delay = ms;
    if (onDelayChanged)
        onDelayChanged (row, ms);
}
} // namespace zov

#pragma once

#include "PredefinedFunctionLists.h"

#include <Controls/RadioButton.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace zov
{
// A page of the macro editor offering predefined functions: titled groups of radio buttons,
// all in one radio group, laid out column by column. The two pages differ only in their
// groups and the number of columns.
class PredefinedFunctionPage : public juce::Component, public juce::Button::Listener
{
public:
    struct Group
    {
        juce::String title; // translated
        const PredefinedFunctionList* ids;
    };

    ~PredefinedFunctionPage() override;

    // The id of the function chosen last; 31 until one is chosen.
    uint16_t GetSelectedId() const { return selectedId; }
    bool ContainsId (uint16_t id) const;

    // The buttons in group and list order; each carries its id as component ID.
    const std::vector<std::unique_ptr<RadioButton>>& GetButtons() const { return buttons; }

    void paint (juce::Graphics&) override;
    void buttonClicked (juce::Button*) override;

protected:
    PredefinedFunctionPage (uint16_t preselectedId, std::vector<Group> groups, int columns);

private:
    // Builds one group at y and returns the y of the next.
    int BuildGroup (int y, const Group& group);

    const std::vector<Group> groups;
    const int columns;
    const int cellWidth;
    static constexpr float lineThickness = 2.0f;
    uint16_t selectedId;
    std::vector<std::unique_ptr<juce::Label>> titles;
    std::vector<juce::Line<float>> lines;
    std::vector<std::unique_ptr<RadioButton>> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PredefinedFunctionPage)
};
} // namespace zov

#pragma once

#include "MacroEditPage1_Mouse.h"
#include "MacroEditPage2.h"
#include "MacroEditPage3.h"

#include <Common/Settings/MacroSet.h>
#include <Controls/CategoryTabButton.h>
#include <Controls/GUIButton.h>
#include <Controls/Prompter.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace zov
{
// The modal macro editor (kWidth x kHeight): a title, the tabs "Key", "System" and "Command" with
// their pages, OK and Cancel. OK builds the record from the active tab, refuses an empty
// macro and a name another record shows, and ends the modal state with 1; Cancel ends it
// with 0. The caller runs it and saves the record; the editor writes and publishes nothing.
class MacroEditComponent_Mouse : public juce::Component, public juce::ChangeBroadcaster, public juce::Button::Listener
{
public:
    // The editor's size; its pages fill it, and its hosts show it at this size.
    static constexpr int kWidth = 606, kHeight = 810;

    MacroEditComponent_Mouse (const juce::String& title, const sarvik::MacroSet& record,
                              const std::vector<sarvik::MacroSet>& existing);
    ~MacroEditComponent_Mouse() override;

    sarvik::MacroSet GetMacro() const { return record; }
    // 1 after OK, 0 after Cancel, -1 while the editor is open.
    int GetResult() const { return result; }
    void SaveMacro();
    void Cancel();

    // The refusals' boxes ("Mouse Macro" with OK); tests replace Message.
    Prompter prompter{*this};

    enum Tab
    {
        NoTab = -1,
        KeyTab = 0,
        SystemTab = 1,
        CommandTab = 2
    };
    // The tab a record opens on.
    static Tab InitialTab (const sarvik::MacroSet& record);
    Tab GetActiveTab() const;

    CategoryTabButton& GetTabButton (Tab tab) { return *tabs[(size_t) tab]; }
    GUIButton& GetOkButton() { return okButton; }
    GUIButton& GetCancelButton() { return cancelButton; }
    MacroEditPage1_Mouse& GetPage1() { return page1; }
    MacroEditPage2& GetPage2() { return page2; }
    MacroEditPage3& GetPage3() { return page3; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

private:
    // Ends the modal state with the result and hides, while the editor is on a page or the desktop.
    void Finish (int modalResult);

    sarvik::MacroSet record;
    int result = -1;
    const std::vector<sarvik::MacroSet> existing;
    juce::ComponentBoundsConstrainer constrainer;
    juce::ComponentDragger dragger;
    juce::Label titleLabel;
    GUIButton okButton, cancelButton;
    CategoryTabButton keyTab, systemTab, commandTab;
    std::array<CategoryTabButton*, 3> tabs{&keyTab, &systemTab, &commandTab};
    MacroEditPage1_Mouse page1;
    MacroEditPage2 page2;
    MacroEditPage3 page3;
    std::array<juce::Component*, 3> pages{&page1, &page2, &page3};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroEditComponent_Mouse)
};
} // namespace zov

// A simulated mouse behind the real device library, a fresh mouse.json, and a prompter that
// records what the user would have been told or asked.
#pragma once

#include "MouseManagerStart.h"
#include <thread>

#include "CoreDeviceFixture.h"
#include "MessagePump.h"
#include "MouseCoreTestSupport.h"

#include <Common/Mouse/MouseMacroCommon.h>
#include <Common/Mouse/SignalHub.h>
#include <Common/Settings/MouseJson.h>
#include <Controls/Prompter.h>
#include <MouseSettings/MouseComponent.h>
#include <MouseSettings/MouseSettingPage.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace mousepagestest
{
using namespace mousecoretest;
using zov::MouseSettingPage;
using zov::sarvik::MacroEvent;
using zov::sarvik::MacroSet;

// The command byte of a write to the mouse.
constexpr uint8_t kWrite = 0x40;

// Records every box; confirmations take their answers from a queue (OK when it is empty), given
// later from the message loop as the real box gives them.
struct PromptLog
{
    std::vector<std::string> texts;
    std::deque<bool> answers;
    int unanswered = 0; // questions asked whose answer has not come yet

    void Attach (zov::Prompter& prompter)
    {
        prompter.Message = [this] (const juce::String&, const juce::String& text)
        { texts.push_back (text.toStdString()); };
        prompter.Confirm = [this] (const juce::String&, const juce::String& text, zov::Prompter::Answer answered)
        {
            texts.push_back ("? " + text.toStdString());
            bool a = true;
            if (!answers.empty())
            {
                a = answers.front();
                answers.pop_front();
            }
            ++unanswered;
            qztest::AnswerLater (
                [this, answered = std::move (answered)] (bool yes)
                {
                    --unanswered;
                    answered (yes);
                },
                a);
        };
    }
};

// Whether the mouse's slot holds the events of the common function.
inline bool SlotHolds (const SimMouse& mouse, const MacroSet& function)
{
    const auto events = zov::SarvikMouseManager::KeyDataToDeviceEvents (
        zov::sarvik::GetPredefinedFunctionKeyData (function.PredefinedMacroID));
    const auto state = mouse.State(); // a copy: the slot is read from it
    const auto& slot = state.macros[(size_t) function.MacroNumber - 1];
    return !events.empty() && slot.count == events.size() &&
           std::memcmp (slot.events.data(), events.data(), events.size() * sizeof (events[0])) == 0;
}

inline MacroSet Keystroke (const juce::String& name, std::vector<uint32_t> keys, int repeatOption = 1)
{
    MacroSet m;
    m.Name = name;
    m.MacroType = zov::sarvik::MacroTypeKeystroke;
    for (auto k : keys)
        m.Macro.push_back ({zov::sarvik::MacroEventKeyDown, k});
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        m.Macro.push_back ({zov::sarvik::MacroEventKeyUp, *it});
    m.RepeatOption = repeatOption;
    m.RepeatData = repeatOption == 2 ? 2 : repeatOption == 3 ? 3 : 0;
    return m;
}

inline MacroSet Predefined (uint16_t id)
{
    MacroSet m;
    m.MacroType = zov::sarvik::MacroTypePredefined;
    m.PredefinedMacroID = id;
    m.Name = zov::sarvik::GetPredefinedFunctionName (id);
    m.RepeatData = id == 4 ? 2 : 0;
    m.RepeatOption = id == 4 ? 2 : 1;
    return m;
}

class MousePagesTest : public CoreDeviceTest
{
protected:
    void SetUp() override
    {
        CoreDeviceTest::SetUp();
        auto folder = UseTemporaryUserDataFolder();
        mouseJson = folder.getChildFile ("mouse.json");
        ASSERT_TRUE (ShippedDefaultMouseJson().existsAsFile())
            << qztest::MissingMessage ("default_mouse.json", ShippedDefaultMouseJson().getFullPathName().toStdString());
        ASSERT_TRUE (ShippedDefaultMouseJson().copyFileTo (mouseJson)) << mouseJson.getFullPathName();
    }

    void TearDown() override { CoreDeviceTest::TearDown(); }

    // A mouse of this kind with every button on its factory function, and the cache on it.
    std::shared_ptr<SimMouse> Connect (SimKind kind = SimKind::Cable,
                                       const std::function<void (SimState&)>& setup = nullptr)
    {
        auto mouse = bus->Plug (kind, PathOf (kind));
        mouse->ModifyState (
            [&] (SimState& s)
            {
                AllButtonsDefault (s);
                if (setup)
                    setup (s);
            });
        manager = qztest::StartMouseManager();
        qzmou::test::ProcessDeviceChanges(); // a manager made earlier hears of the mouse now
        device = manager->GetFirstMouseInfo();
        // Made with the mouse's buttons read, off the message thread as every device call.
        std::thread ([] { zov::MouseDataCache::GetInstance(); }).join();
        mouse->ClearWritten();
        return mouse;
    }

    std::vector<MacroSet> LibraryMacros() const { return zov::sarvik::GetMouseJson()->GetMacros(); }

    void SetLibrary (const std::vector<MacroSet>& macros)
    {
        auto* json = zov::sarvik::GetMouseJson();
        json->SetMacros (macros);
        ASSERT_TRUE (json->Save());
    }

    juce::File mouseJson;
};

// A performance page on the simulated mouse, its boxes and the picture's recorded.
class PerformancePageFixture : public MousePagesTest
{
protected:
    void TearDown() override
    {
        page.reset();
        zov::MouseComponent::DeleteInstance();
        MousePagesTest::TearDown();
    }

    // With the shared picture placed in it as the container does when shown; settled, unless
    // the test looks at the page while its first reads are under way.
    MouseSettingPage& MakePage (bool settle = true)
    {
        page = std::make_unique<MouseSettingPage>();
        log.Attach (page->GetPrompter());
        auto* picture = zov::MouseComponent::GetInstance();
        log.Attach (picture->GetPrompter());
        picture->setBounds (696, 230, zov::MouseComponent::kWidth, zov::MouseComponent::kHeight);
        page->addAndMakeVisible (picture);
        if (settle)
            FinishDeviceWork(); // the page reads the mouse on the device thread
        return *page;
    }

    // Runs the message loop until the questions asked have been answered (as a box answers: later).
    void WaitForAnswers()
    {
        ASSERT_TRUE (qztest::DispatchMessagesUntil ([this] { return log.unanswered == 0; }, 5000))
            << "a question was never answered";
    }

    // Runs the message loop until the questions asked have been answered and the page's device
    // work has come back (a few seconds at most).
    void FinishDeviceWork()
    {
        for (int i = 0; i < 1000 &&
                        (log.unanswered > 0 || (page != nullptr && (page->IsWorking() || page->IsReadingBattery() ||
                                                                    !zov::MouseWork::GetInstance().WaitUntilIdle (0))));
             ++i)
            qztest::DispatchMessagesFor (10);
        ASSERT_TRUE (page == nullptr || !page->IsWorking()) << "the mouse's answer never came back";
    }

    std::unique_ptr<MouseSettingPage> page;
    PromptLog log;
};

// The name stored in a macro slot of the simulated mouse (UTF-16LE bytes).
inline std::string SlotName (const SimState& s, int slot)
{
    std::string name;
    const auto& bytes = s.macros[(size_t) (slot - 1)].nameBytes;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        if (bytes[i] != 0 || bytes[i + 1] != 0)
            name.push_back ((char) bytes[i]);
    return name;
}

// function, key, option, value, extra of a button as the mouse holds them.
inline std::vector<int> ButtonBytes (const SimState& s, int buttonType)
{
    const auto& b = s.buttons[(size_t) (buttonType - 1)];
    return {b.function, b.key, b.redefined[0], b.redefined[1], b.redefined[2]};
}
} // namespace mousepagestest

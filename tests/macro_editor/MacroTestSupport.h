// Shared by the macro editor's suites: a temporary mouse.json, records, a recording hub
// listener and a page that hosts the list or the editor.
#pragma once

#include "SuiteFolders.h"
#include "UiDriver.h"
#include "UserDataFolder.h"

#include <Common/Mouse/SignalHub.h>
#include <Common/Settings/MacroSet.h>
#include <Common/Settings/MouseJson.h>
#include <Macro/MacroEditComponent_Mouse.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace macrotest
{
using zov::sarvik::MacroEvent;
using zov::sarvik::MacroSet;

inline juce::File MouseJsonFile()
{
    return qztest::UseTemporaryUserDataFolder().getChildFile ("mouse.json");
}

// mouse.json holding these records under "Macros" (and a language, as the program writes).
inline void WriteMacros (const std::vector<MacroSet>& records)
{
    juce::Array<juce::var> list;
    for (const auto& r : records)
        list.add (zov::sarvik::MacroSetToJson (r));
    auto root = juce::var (new juce::DynamicObject());
    root.getDynamicObject()->setProperty ("Language", 1);
    root.getDynamicObject()->setProperty ("Macros", list);
    MouseJsonFile().replaceWithText (juce::JSON::toString (root));
}

inline std::vector<MacroSet> StoredMacros()
{
    return zov::sarvik::GetMouseJson()->GetMacros();
}

inline MacroSet Keystroke (const juce::String& name, const juce::String& id, int number,
                           std::vector<uint32_t> keys = {0x41})
{
    MacroSet m;
    m.Name = name;
    m.ID = id;
    m.MacroNumber = (uint8_t) number;
    m.MacroType = zov::sarvik::MacroTypeKeystroke;
    for (auto k : keys)
        m.Macro.push_back ({zov::sarvik::MacroEventKeyDown, k});
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        m.Macro.push_back ({zov::sarvik::MacroEventKeyUp, *it});
    return m;
}

inline MacroSet Sequence (const juce::String& name, const juce::String& id, int number, std::vector<MacroEvent> events)
{
    MacroSet m;
    m.Name = name;
    m.ID = id;
    m.MacroNumber = (uint8_t) number;
    m.MacroType = zov::sarvik::MacroTypeSequence;
    m.Macro = std::move (events);
    return m;
}

inline MacroSet Predefined (uint16_t id, const juce::String& uuid, int number = 1)
{
    MacroSet m;
    m.Name = zov::sarvik::GetPredefinedFunctionName (id);
    m.ID = uuid;
    m.MacroNumber = (uint8_t) number;
    m.MacroType = zov::sarvik::MacroTypePredefined;
    m.PredefinedMacroID = id;
    return m;
}

// "Macro 1" .. "Macro n" with ids "id-1" .. "id-n".
inline std::vector<MacroSet> Numbered (int count)
{
    std::vector<MacroSet> list;
    for (int i = 1; i <= count; ++i)
        list.push_back (Keystroke ("Macro " + juce::String (i), "id-" + juce::String (i), i));
    return list;
}

// Every publication of the macro channels while it lives, as "7 name", "8 old>new", "9 name".
class HubRecorder
{
public:
    HubRecorder()
    {
        auto& hub = zov::SignalHub::GetInstance();
        for (int channel : {zov::MacroCreated, zov::MacroDeleted})
            keys.push_back (
                hub.AddTextListener (channel, [this, channel] (const juce::String& name)
                                     { events.push_back (std::to_string (channel) + " " + name.toStdString()); }));
        keys.push_back (
            hub.AddTextPairListener ([this] (const juce::String& a, const juce::String& b)
                                     { events.push_back ("8 " + a.toStdString() + ">" + b.toStdString()); }));
    }
    ~HubRecorder()
    {
        for (const auto& key : keys)
            zov::SignalHub::GetInstance().RemoveListener (key);
    }

    std::vector<std::string> events;

private:
    std::vector<juce::String> keys;
};

// A mouse event on a component, for handlers that read only the buttons.
inline juce::MouseEvent AnyMouseEvent (juce::Component& c, juce::ModifierKeys mods = {})
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
}

// Acts once on the editor when it has become the modal component, from the message loop; an
// editor still open after the deadline is ended with 0, so a failing test cannot hang.
class WhenEditorIsModal : private juce::Timer
{
public:
    explicit WhenEditorIsModal (std::function<void (zov::MacroEditComponent_Mouse&)> act, int deadlineMs = 10000)
        : action (std::move (act))
        , deadline (juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs)
    {
        startTimer (10);
    }
    ~WhenEditorIsModal() override { stopTimer(); }

    bool Acted() const { return acted; }
    bool TimedOut() const { return timedOut; }

private:
    void timerCallback() override
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        if (!acted)
        {
            if (auto* editor = dynamic_cast<zov::MacroEditComponent_Mouse*> (modal))
            {
                acted = true;
                action (*editor);
            }
        }
        if (modal != nullptr && juce::Time::getMillisecondCounter() > deadline)
        {
            timedOut = true;
            modal->exitModalState (0);
        }
    }

    std::function<void (zov::MacroEditComponent_Mouse&)> action;
    const juce::uint32 deadline;
    bool acted = false, timedOut = false;
};

// The macro page's body as far as the list and the editor need it: a black 1716 x 951 area.
struct HostPage : juce::Component
{
    HostPage() { setSize (1716, 951); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff161616)); }
};
} // namespace macrotest

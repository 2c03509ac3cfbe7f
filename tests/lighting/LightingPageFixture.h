// The lighting panel and page against the real device library with a simulated mouse behind it,
// mouse.json in a private folder, and a host component standing where the lighting page sits.
#pragma once

#include <thread>

#include "CoreDeviceFixture.h"
#include "MouseCoreTestSupport.h"
#include "PreviewProbe.h"

#include "MessagePump.h"
#include <Lighting/MouseLightSubPage.h>

#include <Common/Mouse/MouseWork.h>
#include <Common/Settings/MouseJson.h>

namespace lightingtest
{
using namespace mousecoretest;
using qzmou::sim::SimReplies;
using zov::sarvik::LightingEffect;

constexpr uint8_t kRead = 0xC0, kWrite = 0x40;
constexpr uint8_t kLightingRead = 0x01, kLightingWrite = 0x10, kStore = 0x60, kResetPart = 0x63;

// The mouse's lighting bytes: mode, brightness, speed, reserved, colour A, colour B, a third
// colour, ring flags, wave variant.
inline void SetMouseLighting (SimMouse& mouse, uint8_t mode, uint8_t variant, bool ringOn, juce::uint32 a = 0xff112233,
                              juce::uint32 b = 0xff445566)
{
    mouse.ModifyState (
        [=] (SimState& s)
        {
            s.lighting = {mode,
                          55,
                          1,
                          0,
                          (uint8_t) (a >> 16),
                          (uint8_t) (a >> 8),
                          (uint8_t) a,
                          (uint8_t) (b >> 16),
                          (uint8_t) (b >> 8),
                          (uint8_t) b,
                          0,
                          0,
                          0,
                          (uint8_t) (ringOn ? 0x33 : 0x11),
                          variant};
        });
}

inline LightingEffect Record (uint8_t effect, uint8_t turnOn = 1, uint8_t ring = 1, uint8_t brightness = 100,
                              uint8_t speed = 3, juce::uint32 a = 0xff00b1ff, juce::uint32 b = 0xff00b1ff)
{
    LightingEffect r;
    r.turnOn = turnOn;
    r.ringTurnOn = ring;
    r.effect = effect;
    r.brightness = brightness;
    r.speed = speed;
    r.colourA = a;
    r.colourB = b;
    return r;
}

class LightingPageTest : public CoreDeviceTest
{
protected:
    void SetUp() override
    {
        CoreDeviceTest::SetUp();
        ResetMouseJson();
    }

    void TearDown() override
    {
        page.reset();
        host.reset();
        FinishDeviceWork(); // nothing of this test reaches the next one's mouse
        CoreDeviceTest::TearDown();
    }

    // mouse.json as the shipped defaults.
    void ResetMouseJson()
    {
        const auto file = MouseJsonFile();
        file.deleteFile();
        ASSERT_TRUE (ShippedDefaultMouseJson().existsAsFile())
            << qztest::MissingMessage ("default_mouse.json", ShippedDefaultMouseJson().getFullPathName().toStdString());
        ASSERT_TRUE (ShippedDefaultMouseJson().copyFileTo (file)) << file.getFullPathName();
    }

    static juce::File MouseJsonFile() { return zov::sarvik::GetMouseJson()->GetFile(); }

    // A mouse of this kind, listed and cached (making the cache reads the mouse's buttons).
    std::shared_ptr<SimMouse> StartMouse (SimKind kind)
    {
        auto mouse = StartWith (kind);
        // Made with the mouse's buttons read, off the message thread as every device call.
        std::thread ([] { zov::MouseDataCache::GetInstance(); }).join();
        mouse->ClearWritten();
        return mouse;
    }

    // Starts a mouse of this kind and builds the page, as the lighting page holds it.
    std::shared_ptr<SimMouse> StartPage (SimKind kind)
    {
        auto mouse = StartMouse (kind);
        BuildPage();
        return mouse;
    }

    // Records the page's messages instead of showing them; a message whose closing matters is
    // closed later, from the message loop, as the real box is.
    void RecordMessages (zov::Prompter& prompter)
    {
        prompter.Message = [this] (const juce::String&, const juce::String& text)
        { told.push_back (text.toStdString()); };
        prompter.Acknowledge = [this] (const juce::String&, const juce::String& text, std::function<void()> closed)
        {
            told.push_back (text.toStdString());
            juce::MessageManager::callAsync ([closed = std::move (closed)] { closed(); });
        };
    }

    // Runs the message loop until the device work sent so far has come back (seconds at most).
    static void FinishDeviceWork()
    {
        qztest::DispatchMessagesFor (5);
        if (!qztest::DispatchMessagesUntilIdle (zov::MouseWork::GetInstance()))
            ADD_FAILURE() << "the device work never finished";
    }

    void BuildPage()
    {
        // The program makes the cache before any page, without reading the mouse.
        zov::MouseDataCache::GetInstance (false);
        host = std::make_unique<juce::Component>();
        host->setBounds (0, 0, 1761, 951);
        page = std::make_unique<zov::MouseLightSubPage>();
        RecordMessages (page->GetSettings().prompter);
        page->setBounds (host->getLocalBounds());
        host->addAndMakeVisible (*page);
    }

    // How many times the mouse got this command since the last clear.
    static int Count (const SimMouse& mouse, uint8_t direction, uint8_t code)
    {
        return CountCommands (mouse, direction, code);
    }

    // The last lighting the mouse received: mode, brightness, speed, reserved, A, B, ..., variant.
    static Bytes LastLightingWrite (const SimMouse& mouse)
    {
        const auto report = LastCommand (mouse, kWrite, kLightingWrite);
        return report.size() >= 20 ? Bytes (report.begin() + 5, report.begin() + 20) : Bytes{};
    }

    std::unique_ptr<juce::Component> host;
    std::unique_ptr<zov::MouseLightSubPage> page;
    std::vector<std::string> told;
};
} // namespace lightingtest

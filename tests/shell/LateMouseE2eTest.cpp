// A mouse that does not answer while the programs first look for it (stopped, as on a busy
// machine) is found once it answers, by the settings program and by the tray, without a restart.
#include "LightingPageOnScreen.h"
#include "ProgramSession.h"
#include "XTestDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
// How long the test waits for the mouse to show once it answers.
constexpr int kFoundMs = 3000;
constexpr int kHomeWidth = 1920;

struct Area
{
    const char* name;
    int x, y, width, height;
};
// Places in the window's own units.
constexpr int kMouseSettingsTabX = 1280, kMouseSettingsTabY = 838;
constexpr int kBackX = 229, kBackY = 97;
constexpr int kRestX = 900, kRestY = 20; // title bar: hovers nothing
constexpr int kColumnRuleX = 628, kColumnRuleY = 529;
constexpr std::uint32_t kColumnRuleColour = 0xFF003345;
constexpr Area kHomeMouse{"home picture", 810, 258, 301, 480};
// What the Mouse Settings page shows of the mouse.
constexpr Area kMouseValues[] = {
    {"battery", 185, 268, 440, 30},
    {"report rate", 185, 759, 440, 24},
    {"DPI", 185, 847, 424, 76},
};

// Static green on the mouse, a battery level, DPI stage and report rate that differ from what the
// pages show without a mouse (100 %, the second stage, no rate).
const std::string kMouseState = "[cable]\nlighting 0 100 2 0 0 255 0 0 255 0 0 255 0 16 0\nbattery 37\n"
                                "dpi 4 4 8 16 32 64\nrate 1\n";

class LateMouseE2e : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QZ_REQUIRE_SESSION (session);
        ASSERT_FALSE (server.Display().empty());
        session.SetDisplay (server.Display());
        ASSERT_TRUE (session.StartVirtualMouse (kMouseState));
        const auto mice = session.ProcessesNamed ("sarvik-virtual-mouse");
        ASSERT_EQ (mice.size(), 1u);
        mouse = mice.front();
    }

    void TearDown() override
    {
        if (mouse > 0)
            ::kill (mouse, SIGCONT);
        session.StopAll();
    }

    std::vector<std::uint32_t> Crop (const Area& a) const
    {
        int w = 0, h = 0;
        const auto pixels = qztest::GrabWindowPixels (server.Display(), window.id, w, h);
        return qztest::CropInUnits (pixels, w, h, window.width / double (kHomeWidth), a.x, a.y, a.width, a.height);
    }

    // The lit parts of the home page's mouse picture (static green).
    int GreenPixelsOfTheMouse() const
    {
        int green = 0;
        for (auto p : Crop (kHomeMouse))
            green += ((p >> 8) & 0xFF) > 160 && ((p >> 16) & 0xFF) < 100 && (p & 0xFF) < 100;
        return green;
    }

    bool OpenMouseSettings()
    {
        // A click that arrives before the window takes input is lost: the tab is clicked again.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            driver.Click (kMouseSettingsTabX, kMouseSettingsTabY);
            driver.Move (kRestX, kRestY);
            if (qztest::WaitUntil (
                    [&] {
                        return Crop ({"rule", kColumnRuleX, kColumnRuleY, 1, 1}) ==
                               std::vector<std::uint32_t>{kColumnRuleColour};
                    },
                    2500, 20))
                return true;
        }
        return false;
    }

    void Screenshot (const std::string& name) const
    {
        EXPECT_TRUE (session.Screenshot (window, qztest::ScreenshotPath ("late_mouse_e2e_" + name + ".png")));
    }

    // The page's values as shown, one crop per area.
    std::vector<std::vector<std::uint32_t>> MouseValues() const
    {
        std::vector<std::vector<std::uint32_t>> crops;
        for (const auto& a : kMouseValues)
            crops.push_back (Crop (a));
        return crops;
    }

    std::string Logs() const { return session.Log ("WvGamingUI") + session.ErrorOutput ("WvGamingUI"); }

    qztest::PrivateXServer server{96};
    qztest::ProgramSession session;
    qztest::XTestDriver driver{server.Display()};
    qztest::WindowInfo window;
    pid_t mouse = -1;
};
} // namespace

// The mouse is stopped before the user's session starts (the tray's first look) and for the
// settings program's first 3 s; once it runs again both programs find it: the home page shows it,
// the Mouse Settings page its values, the lighting page its effect, and the tray reads
// it.
TEST_F (LateMouseE2e, AMouseThatAnswersOnlyAfterTheStartIsFoundByBothPrograms)
{
    ASSERT_TRUE (driver.IsOpen());
    ASSERT_EQ (::kill (mouse, SIGSTOP), 0);
    ASSERT_TRUE (qztest::WaitUntil ([&] { return qztest::IsStopped (mouse); }, 10000));
    ASSERT_TRUE (session.StartLoggedInUser());
    ASSERT_TRUE (session.WaitForLog ("WvGamingTray", "Device monitoring started; mice present: 0",
                                     qztest::ProgramSession::kStartWaitMs))
        << session.Log ("WvGamingTray");

    const auto started = std::chrono::steady_clock::now();
    const auto shown = session.StartToWindow ("WvGamingUI");
    ASSERT_TRUE (shown.window.has_value()) << Logs();
    window = *shown.window;
    driver.SetWindow (window.id, window.width / double (kHomeWidth));
    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "Device monitoring started; mice present: 0",
                                     qztest::ProgramSession::kStartWaitMs))
        << Logs();

    // What the Mouse Settings page shows without a mouse.
    ASSERT_TRUE (OpenMouseSettings()) << Logs();
    const auto noMouse = MouseValues();
    Screenshot ("no_mouse_settings");
    driver.Click (kBackX, kBackY);
    driver.Move (kRestX, kRestY);

    // Stopped for the program's first 3 s: the time passing is the point.
    std::this_thread::sleep_until (started + std::chrono::seconds (3));
    ASSERT_EQ (::kill (mouse, SIGCONT), 0);

    int green = 0;
    EXPECT_TRUE (qztest::WaitUntil ([&] { return (green = GreenPixelsOfTheMouse()) > 500; }, kFoundMs, 50))
        << "home does not show the mouse (" << green << " green pixels)\n"
        << Logs();
    Screenshot ("home_found");
    EXPECT_NE (Logs().find ("Mouse connected: "), std::string::npos) << Logs();

    ASSERT_TRUE (OpenMouseSettings()) << Logs();
    std::string same;
    EXPECT_TRUE (qztest::WaitUntil (
        [&]
        {
            same.clear();
            const auto now = MouseValues();
            for (size_t i = 0; i < now.size(); ++i)
                if (now[i] == noMouse[i])
                    same += std::string (kMouseValues[i].name) + " ";
            return same.empty();
        },
        kFoundMs, 50))
        << "as without a mouse: " << same;
    Screenshot ("mouse_settings_found");
    driver.Click (kBackX, kBackY);
    driver.Move (kRestX, kRestY);

    qztest::LightingPageOnScreen lighting (server.Display(), window);
    EXPECT_TRUE (lighting.Open()) << "the lighting page stays grey";
    EXPECT_EQ (lighting.SelectedEffect(), 0) << "the mouse runs static lighting";
    EXPECT_TRUE (lighting.Screenshot ("late_mouse_e2e_lighting_found.png"));

    // The tray found it too: it read the mouse's lighting on its arrival.
    EXPECT_TRUE (session.WaitForLog ("WvGamingTray", "Mouse connected: ", kFoundMs)) << session.Log ("WvGamingTray");
    EXPECT_TRUE (qztest::WaitUntil (
        [&] { return qztest::ReadTextFile (session.CommandLog()).find (" WvGamingTray ") != std::string::npos; },
        kFoundMs, 50))
        << qztest::ReadTextFile (session.CommandLog());
}

// The lighting page end to end: the real settings program on the virtual mouse under an X server
// of its own, driven through XTest. Each effect is chosen on the page and reaches the mouse at
// once; a saved effect lands in the mouse's state and in mouse.json and is shown again after
// the program and the mouse restart; leaving unsaved puts the saved lighting back. A stalled mouse
// and a Save on a full disk are told in the program's box in front of the window.
#include "LightingPageOnScreen.h"
#include "ProgramSession.h"
#include "XTestDriver.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <csignal>

namespace
{
constexpr int kStartMs = 30000;
constexpr int kMouseMs = 5000;

// Breathing in blue and red, at the shipped brightness and speed (level 3, sent as 2).
const std::string kStartLighting = "lighting 1 100 2 0 255 0 0 0 177 255 0 0 0 16 0";

class LightingE2e : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QZ_REQUIRE_SESSION (session);
        ASSERT_FALSE (server.Display().empty());
        session.SetDisplay (server.Display());
        ASSERT_TRUE (session.PrepareInstalledUser());
        ASSERT_TRUE (session.RegisterService (2));
        ASSERT_TRUE (StartMouse ("[receiver]\n" + kStartLighting + "\n"));
    }

    void TearDown() override { session.StopAll(); }

    bool StartMouse (const std::string& state = {}) { return session.StartVirtualMouse (state, "receiver"); }

    std::vector<int> Lighting() const { return qztest::LightingBytes (qztest::ReadTextFile (StateFile())); }
    std::string StateFile() const { return session.Root() + "/virtual-mouse.txt"; }

    // Waits until the mouse's lighting passes the check; the bytes it holds then.
    std::vector<int> WaitForLighting (const std::function<bool (const std::vector<int>&)>& check)
    {
        std::vector<int> bytes;
        qztest::WaitUntil (
            [&]
            {
                bytes = Lighting();
                return bytes.size() == qztest::kLightingByteCount && check (bytes);
            },
            kMouseMs, 20);
        return bytes;
    }

    // Starts the program, opens its lighting page and waits until the page shows the mouse.
    bool OpenLightingPage()
    {
        const auto shown = session.StartToWindow ("WvGamingUI");
        program = shown.program;
        if (!shown.window)
            return false;
        window = *shown.window;
        page = std::make_unique<qztest::LightingPageOnScreen> (server.Display(), window);
        return page->Open();
    }

    void StopProgram()
    {
        page.reset();
        if (program != nullptr)
        {
            program->Signal (SIGTERM);
            EXPECT_EQ (program->WaitForExit (5000).value_or (-1), 0);
        }
        program = nullptr;
    }

    // Waits until the page shows the effect the mouse runs.
    ::testing::AssertionResult PageEndsOnTheMouseEffect()
    {
        std::vector<int> bytes;
        if (qztest::WaitUntil (
                [&]
                {
                    bytes = Lighting();
                    return bytes.size() == qztest::kLightingByteCount && page->SelectedEffect() == bytes[0];
                },
                kStartMs, 100))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "page " << page->SelectedEffect() << ", mouse " << (bytes.empty() ? -1 : bytes[0]);
    }

    juce::var MouseJson() const { return juce::JSON::parse (juce::String (session.ReadDataFile ("mouse.json"))); }

    qztest::PrivateXServer server{96};
    qztest::ProgramSession session;
    qztest::ChildProcess* program = nullptr;
    qztest::WindowInfo window;
    std::unique_ptr<qztest::LightingPageOnScreen> page;
};

std::string Describe (const std::vector<int>& bytes)
{
    std::string s;
    for (int b : bytes)
        s += std::to_string (b) + ' ';
    return s;
}
} // namespace

TEST_F (LightingE2e, EachEffectReachesTheMouseAndASavedOneSurvivesRestarts)
{
    ASSERT_TRUE (OpenLightingPage()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
    EXPECT_EQ (page->SelectedEffect(), 1) << "the mouse's breathing is shown";

    // Every effect, in the order of the row; "Waving" with each of its two options.
    struct Step
    {
        const char* name;
        int button;     // effect button, or -1 for a wave option
        int waveOption; // 0 flowing, 1 single colour
        int mode;       // the mouse's mode byte
        int variant;    // the mouse's wave variant byte
    };
    const Step steps[] = {{"static", 0, -1, 0, -1},        {"colorful", 2, -1, 2, -1},
                          {"waving_flowing", 3, -1, 3, 0}, {"waving_single", -1, 1, 3, 1},
                          {"circulating", 4, -1, 4, -1},   {"trigger", 5, -1, 5, -1},
                          {"breathing", 1, -1, 1, -1}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        ASSERT_TRUE (step.button >= 0 ? page->ClickEffect (step.button) : page->ClickWaveOption (step.waveOption));
        const auto bytes = WaitForLighting (
            [&] (const std::vector<int>& b)
            { return b[0] == step.mode && (step.variant < 0 || b[qztest::kVariantByte] == step.variant); });
        EXPECT_EQ (bytes.empty() ? -1 : bytes[0], step.mode) << Describe (bytes);
        page->Screenshot (std::string ("lighting_e2e_") + step.name + ".png");
    }
    EXPECT_EQ (page->SelectedEffect(), 1);

    // Breathing with a green ring at a lower brightness, then Save.
    ASSERT_TRUE (page->PickRingFavourite (0x00FF00, "lighting_e2e_picker.png")) << session.Log ("WvGamingUI");
    page->Screenshot ("lighting_e2e_ring_picked.png");
    page->ClickBrightness (0.5);
    const auto edited =
        WaitForLighting ([] (const std::vector<int>& b) { return b[0] == 1 && b[1] > 0 && b[1] < 100 && b[8] == 255; });
    ASSERT_FALSE (edited.empty()) << Describe (Lighting());
    const int brightness = edited[1];
    page->ClickSave();
    ASSERT_TRUE (qztest::WaitUntil (
        [&]
        {
            const auto json = MouseJson();
            return (int) json["Mouse"]["CurrentEffect"] == 1 && qztest::SavedBrightness (json, 1) == brightness;
        },
        kMouseMs, 20))
        << session.ReadDataFile ("mouse.json");
    const auto saved = Lighting();
    ASSERT_EQ (saved.size(), qztest::kLightingByteCount);
    EXPECT_EQ (saved[2], qztest::SavedSpeed (MouseJson(), 1) - 1) << "the speed level is sent one lower";
    // Ring green, wheel red: the wheel's colour first on the mouse.
    EXPECT_EQ (Describe ({saved.begin() + 4, saved.begin() + 10}), "255 0 0 0 255 0 ") << Describe (saved);
    EXPECT_EQ (qztest::SavedColours (MouseJson(), 1), "FF00FF00 FFFF0000") << "ring first in mouse.json";
    page->Screenshot ("lighting_e2e_saved.png");

    // Leaving with an unsaved effect sends the saved lighting back.
    ASSERT_TRUE (page->ClickEffect (0));
    ASSERT_FALSE (WaitForLighting ([] (const std::vector<int>& b) { return b[0] == 0; }).empty());
    page->ClickBack();
    const auto restored = WaitForLighting ([] (const std::vector<int>& b) { return b[0] == 1; });
    EXPECT_EQ (Describe (restored), Describe (edited));
    page->Screenshot ("lighting_e2e_home.png");

    // The program and the mouse start again: the page shows the saved breathing.
    StopProgram();
    session.StopVirtualMouse();
    ASSERT_TRUE (StartMouse());
    ASSERT_TRUE (OpenLightingPage()) << session.Log ("WvGamingUI");
    EXPECT_EQ (page->SelectedEffect(), 1);
    EXPECT_EQ (Describe (Lighting()), Describe (saved));
    page->Screenshot ("lighting_e2e_restarted.png");
}

// Texts in the three languages, for a person to look at: the panel of breathing at the fastest
// speed (its longest speed caption), and a mouse reporting an effect this program does not know:
// the home page draws the unlit mouse, the panel shows the shipped speed and brightness.
TEST_F (LightingE2e, PanelInThreeLanguagesAndAnUnknownEffect)
{
    const auto defaults = qztest::ReadTextFile (session.ProgramFolder() + "/default_mouse.json");
    ASSERT_NE (defaults.find ("\"Language\": 0"), std::string::npos);
    for (const auto& [id, name] : {std::pair{1, "en"}, {2, "zh"}, {3, "ru"}})
    {
        SCOPED_TRACE (name);
        auto text = defaults;
        text.replace (text.find ("\"Language\": 0"), 13, "\"Language\": " + std::to_string (id));
        ASSERT_TRUE (session.WriteDataFile ("mouse.json", text));
        session.StopVirtualMouse();
        ASSERT_TRUE (StartMouse ("[receiver]\nlighting 1 100 4 0 255 0 0 0 177 255 0 0 0 16 0\n"));
        ASSERT_TRUE (OpenLightingPage()) << session.Log ("WvGamingUI");
        page->Screenshot (std::string ("lighting_e2e_panel_") + name + ".png");
        StopProgram();
    }

    // Mode 8: no effect of this program.
    session.StopVirtualMouse();
    ASSERT_TRUE (StartMouse ("[receiver]\nlighting 8 0 0 0 255 0 0 0 177 255 0 0 0 16 0\n"));
    const auto shown = session.StartToWindow ("WvGamingUI");
    program = shown.program;
    const auto& window = shown.window;
    ASSERT_TRUE (window.has_value()) << session.Log ("WvGamingUI");
    // The home preview's place (810, 258, 301, 480) holds the unlit mouse's grey parts.
    int unlit = 0;
    qztest::WaitUntil (
        [&]
        {
            int width = 0, height = 0;
            const auto pixels = qztest::GrabWindowPixels (server.Display(), window->id, width, height);
            const double scale = window->width / 1920.0;
            unlit = 0;
            for (int y = int (258 * scale); y < int ((258 + 480) * scale) && y < height; ++y)
                for (int x = int (810 * scale); x < int ((810 + 301) * scale) && x < width; ++x)
                    unlit += (pixels[size_t (y * width + x)] & 0xFFFFFF) == 0x303030 ? 1 : 0;
            return unlit > 1000;
        },
        kMouseMs, 50);
    EXPECT_GT (unlit, 1000) << "the unlit mouse on the home page";
    page = std::make_unique<qztest::LightingPageOnScreen> (server.Display(), *window);
    page->Screenshot ("lighting_e2e_unknown_effect_home.png");
    EXPECT_FALSE (page->Open()) << "no effect shown as chosen";
    page->Screenshot ("lighting_e2e_unknown_effect_panel.png");
    EXPECT_EQ (Lighting().empty() ? -1 : Lighting()[0], 8) << "nothing sent";
}

// The virtual mouse stopped while the effect changes: the window stays alive (the pressed button
// shows at once), the page goes back to the effect the mouse kept and says so, and once the
// mouse runs again the page shows the effect the mouse then runs.
TEST_F (LightingE2e, AnEffectChangeOnAStalledMouseNeverFreezesTheWindow)
{
    ASSERT_TRUE (OpenLightingPage()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
    ASSERT_EQ (page->SelectedEffect(), 1);
    // The page has read the mouse (while it reads, it takes no click on an effect).
    ASSERT_TRUE (qztest::WaitUntil ([&] { return !page->ShowsWaitNote(); }, kStartMs, 50));
    const auto mice = session.ProcessesNamed ("sarvik-virtual-mouse");
    ASSERT_EQ (mice.size(), 1u);
    ASSERT_EQ (::kill (mice.front(), SIGSTOP), 0);

    ASSERT_TRUE (page->ClickEffect (5));
    EXPECT_TRUE (qztest::WaitUntil ([&] { return page->SelectedEffect() == 5; }, kMouseMs, 20))
        << "the window did not repaint while the mouse is stopped\n" << session.Log ("WvGamingUI");
    EXPECT_TRUE (qztest::WaitUntil (
        [&] {
            return session.Log ("WvGamingUI").find ("Lighting not changed: the mouse did not answer") !=
                   std::string::npos;
        },
        kStartMs, 100))
        << session.Log ("WvGamingUI");
    // The program's box says so, in front of the window and seen in its picture.
    EXPECT_TRUE (session.ExpectBoxOver (window, program->Pid(), "Mouse lighting",
                                        qztest::ScreenshotPath ("lighting_e2e_stalled_told.png"), kStartMs));
    qztest::XTestDriver driver (server.Display());
    driver.Key ("Return");
    EXPECT_TRUE (qztest::WaitForNoWindowTitled (server.Display(), program->Pid(), "Mouse lighting", kStartMs));
    EXPECT_TRUE (qztest::WaitUntil ([&] { return page->SelectedEffect() == 1; }, kMouseMs, 20))
        << "the page shows the effect the mouse kept";

    ASSERT_EQ (::kill (mice.front(), SIGCONT), 0);
    // Whatever the mouse ran of what was queued (a change that failed its first read never sent
    // the lighting), the page ends on the effect the mouse runs.
    EXPECT_TRUE (PageEndsOnTheMouseEffect());
    EXPECT_TRUE (page->Screenshot ("lighting_e2e_stalled_read_back.png"));
}

// A Save that cannot be written (no space left under mouse.json) is told in the program's box,
// in front of the window; mouse.json keeps what it held and the mouse keeps its stored lighting.
TEST_F (LightingE2e, ASaveOnAFullDiskIsToldInTheProgramsBox)
{
    ASSERT_TRUE (OpenLightingPage()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
    ASSERT_EQ (page->SelectedEffect(), 1);
    const auto data = session.DataFolder();
    const auto before = session.ReadDataFile ("mouse.json");
    // The data folder moves onto a small disk, then the disk is filled. The mount is made where
    // the program runs, in the session's mount namespace; the log it has open stays where it was.
    const auto full = session.RunInSession (
        {"/bin/sh", "-c",
         "set -e; cp -a \"$0\" \"$0.aside\"; mount -t tmpfs -o size=512k tmpfs \"$0\"; cp -a \"$0.aside/.\" \"$0\"; "
         "rm -rf \"$0.aside\"; dd if=/dev/zero of=\"$0/.fill\" bs=4k 2>/dev/null || true; "
         "dd if=/dev/zero of=\"$0/.fill-end\" bs=1 2>/dev/null || true",
         data});
    if (full.exitCode != 0)
        GTEST_SKIP() << "no small disk can be mounted in the session: " << full.output;

    page->ClickBrightness (0.5);
    ASSERT_FALSE (WaitForLighting ([] (const std::vector<int>& b) { return b[0] == 1 && b[1] < 100; }).empty());
    page->ClickSave();
    EXPECT_TRUE (session.WaitForLog ("WvGamingUI", "Save lighting to mouse.json fail", kStartMs))
        << session.Log ("WvGamingUI");
    EXPECT_TRUE (session.ExpectBoxOver (window, program->Pid(), "Mouse lighting",
                                        qztest::ScreenshotPath ("lighting_e2e_save_disk_full.png"), kStartMs));
    // The mouse already runs the edit: the box says so, and that only the file keeps the old.
    EXPECT_TRUE (session.WaitForLog ("WvGamingUI",
                                     "Box \"Mouse lighting\" shown: The mouse's lighting changed, but the settings "
                                     "file cannot be written.",
                                     kStartMs))
        << session.Log ("WvGamingUI");
    qztest::XTestDriver driver (server.Display());
    driver.Key ("Return");
    EXPECT_TRUE (qztest::WaitForNoWindowTitled (server.Display(), program->Pid(), "Mouse lighting", kStartMs));
    EXPECT_EQ (session.RunInSession ({"/bin/cat", data + "/mouse.json"}).output, before)
        << "mouse.json holds what it held";
}

// The lighting page opened while the virtual mouse is stopped: the page shows at once (the
// window repaints within 500 ms of the click) and says that it waits for the mouse; once the
// mouse runs again the page shows the effect the mouse runs.
TEST_F (LightingE2e, APageOpenedOnAStalledMouseShowsAtOnceAndEndsOnWhatTheMouseRuns)
{
    const auto shown = session.StartToWindow ("WvGamingUI");
    program = shown.program;
    const auto& window = shown.window;
    ASSERT_TRUE (window.has_value()) << session.Log ("WvGamingUI");
    page = std::make_unique<qztest::LightingPageOnScreen> (server.Display(), *window);
    ASSERT_TRUE (page->Open()) << session.Log ("WvGamingUI");
    ASSERT_EQ (page->SelectedEffect(), 1);
    page->ClickBack();
    // The home view is back once the page's effect buttons are gone.
    ASSERT_TRUE (qztest::WaitUntil ([&] { return page->SelectedEffect() < 0; }, kStartMs, 20));
    int width = 0, height = 0;
    const auto home = qztest::GrabWindowPixels (server.Display(), window->id, width, height);
    ASSERT_FALSE (home.empty());
    // The page replaced the home view: most of the window changed (the home preview alone
    // animates a small part of it).
    auto pageShows = [&]
    {
        int w = 0, h = 0;
        const auto now = qztest::GrabWindowPixels (server.Display(), window->id, w, h);
        if (now.size() != home.size())
            return false;
        size_t changed = 0;
        for (size_t i = 0; i < now.size(); ++i)
            changed += now[i] != home[i] ? 1 : 0;
        return changed * 5 > now.size();
    };
    EXPECT_FALSE (pageShows());

    const auto mice = session.ProcessesNamed ("sarvik-virtual-mouse");
    ASSERT_EQ (mice.size(), 1u);
    ASSERT_EQ (::kill (mice.front(), SIGSTOP), 0);
    page->ClickNavigation();
    EXPECT_TRUE (qztest::WaitUntil (pageShows, 500, 10)) << "no repaint within 500 ms while the mouse is stopped";
    EXPECT_TRUE (qztest::WaitUntil ([&] { return page->ShowsWaitNote(); }, kStartMs, 50)) << "the page says it waits";
    EXPECT_TRUE (page->Screenshot ("lighting_e2e_stalled_open.png"));

    ASSERT_EQ (::kill (mice.front(), SIGCONT), 0);
    EXPECT_TRUE (PageEndsOnTheMouseEffect());
    EXPECT_TRUE (page->Screenshot ("lighting_e2e_stalled_open_read_back.png"));
}

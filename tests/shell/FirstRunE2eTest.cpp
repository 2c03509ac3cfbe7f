// A new user's first start, as run.sh gives it: a fresh home with nothing prepared, the virtual
// mouse, the service registered by install-user-service and not running. The real settings
// program shows the agreement; the user answers it with the mouse or the keyboard.
#include "ProcFigures.h"
#include "ProgramSession.h"
#include "XTestDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace
{
// 1920 x 1080 at 96 DPI: the programs draw at 0.95.
// The agreement in its own units, as it is laid out.
constexpr int kWidth = 819, kHeight = 614;
struct Area
{
    int x, y, width, height;
    int CentreX() const { return x + width / 2; }
    int CentreY() const { return y + height / 2; }
};
constexpr Area kTextArea{16, 62, 794, 424};
constexpr Area kCancelButton{271, 570, 130, 36};
constexpr Area kAgreeButton{417, 570, 130, 36};
const char* const kTitle = "License agreement";

// Pixels brighter than the box's dark background in an area of a grabbed picture.
int BrightPixels (const std::vector<std::uint32_t>& pixels, int width, int height, Area area)
{
    int bright = 0;
    for (auto p : qztest::CropInUnits (pixels, width, height, qztest::ProgramSession::kScreenScale, area.x, area.y,
                                       area.width, area.height))
        bright += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 3 * 0x90;
    return bright;
}

class FirstRunE2e : public ::testing::Test
{
protected:
    // With a window manager on the display, or without one (the windows placed by the program).
    virtual bool WithWindowManager() const { return false; }
    // The virtual mouse's state file at the start (empty: the mouse as it leaves the factory).
    virtual std::string MouseState() const { return {}; }
    // Its interfaces and further options.
    virtual std::string MouseInterfaces() const { return "cable"; }
    virtual std::vector<std::string> MouseOptions() const { return {}; }

    void SetUp() override
    {
        QZ_REQUIRE_SESSION (session);
        session.SetDisplay (server.Display());
        ASSERT_FALSE (server.Display().empty());
        if (WithWindowManager() && !qztest::StartOpenbox (windowManager, server.Display()))
            GTEST_SKIP() << "no window manager (openbox) to run under";
        ASSERT_TRUE (session.StartVirtualMouse (MouseState(), MouseInterfaces(), MouseOptions()));
        const auto registered = session.RunProgram ("install-user-service");
        ASSERT_EQ (registered.exitCode, 0) << registered.output;
    }

    void TearDown() override { session.StopAll(); }

    // Starts the program as the user does and waits for its agreement; checks it is whole.
    std::optional<qztest::WindowInfo> StartToAgreement (const std::string& screenshot)
    {
        program = session.StartProgram ("WvGamingUI");
        if (program == nullptr)
            return std::nullopt;
        return WaitForAgreement (screenshot);
    }

    // The agreement of the program started, once it shows; checks it is whole.
    std::optional<qztest::WindowInfo> WaitForAgreement (const std::string& screenshot)
    {
        std::optional<qztest::WindowInfo> box;
        qztest::WaitUntil (
            [&]
            {
                for (const auto& w : qztest::WindowsOfProcess (server.Display(), program->Pid()))
                    if (w.title == kTitle)
                        box = w;
                return box.has_value();
            },
            qztest::ProgramSession::kStartWaitMs, 50);
        if (!box)
        {
            ADD_FAILURE() << "no agreement\n" << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
            return box;
        }
        // Drawn whole: its designed size, its text, both buttons. Polled, since a window just
        // mapped may not have painted yet.
        int width = 0, height = 0;
        std::vector<std::uint32_t> pixels;
        const bool drawn = qztest::WaitUntil (
            [&]
            {
                pixels = qztest::GrabWindowPixels (server.Display(), box->id, width, height);
                return BrightPixels (pixels, width, height, kTextArea) > 2000 &&
                       BrightPixels (pixels, width, height, kAgreeButton) > 500 &&
                       BrightPixels (pixels, width, height, kCancelButton) > 200;
            },
            10000, 100);
        EXPECT_TRUE (session.Screenshot (*box, qztest::ScreenshotPath (screenshot)));
        // Where it stands once drawn (a window manager frames a window after it is first seen).
        box = qztest::WindowNow (server.Display(), program->Pid(), box->id).value_or (*box);
        EXPECT_NEAR (box->width, kWidth * qztest::ProgramSession::kScreenScale, 1.5);
        EXPECT_NEAR (box->height, kHeight * qztest::ProgramSession::kScreenScale, 1.5);
        EXPECT_TRUE (drawn) << "text " << BrightPixels (pixels, width, height, kTextArea) << ", Agree "
                            << BrightPixels (pixels, width, height, kAgreeButton) << ", Cancel "
                            << BrightPixels (pixels, width, height, kCancelButton) << " bright pixels";
        // Centred on the screen.
        EXPECT_NEAR (box->x + box->width / 2, 960, 2);
        EXPECT_NEAR (box->y + box->height / 2, 540, 2);
        return box;
    }

    bool Running (const char* name) const { return !session.ProcessesNamed (name).empty(); }

    // The program's main window once it shows (the agreement answered).
    std::optional<qztest::WindowInfo> MainWindow() const
    {
        std::optional<qztest::WindowInfo> main;
        qztest::WaitUntil (
            [&]
            {
                for (const auto& w : qztest::WindowsOfProcess (server.Display(), program->Pid()))
                    if (w.title != kTitle && w.width > 1000)
                        main = w;
                return main.has_value();
            },
            qztest::ProgramSession::kStartWaitMs, 100);
        return main;
    }

    // The main window as it stands now: whole (1920 x 1080 units) and centred on the screen,
    // where the program put it, with or without a window manager.
    std::optional<qztest::WindowInfo> ExpectMainWindowCentred (const qztest::WindowInfo& seen) const
    {
        const auto main = qztest::WindowNow (server.Display(), program->Pid(), seen.id);
        EXPECT_TRUE (main.has_value()) << "the main window is gone";
        if (!main)
            return main;
        EXPECT_NEAR (main->width, 1920 * qztest::ProgramSession::kScreenScale, 1.5) << "the main window's width";
        EXPECT_NEAR (main->height, 1080 * qztest::ProgramSession::kScreenScale, 1.5) << "the main window's height";
        EXPECT_NEAR (main->x + main->width / 2, 960, 2) << "the main window centred on the screen";
        EXPECT_NEAR (main->y + main->height / 2, 540, 2) << "the main window centred on the screen";
        return main;
    }

    qztest::PrivateXServer server{96};
    qztest::ChildProcess windowManager;
    qztest::ProgramSession session;
    qztest::ChildProcess* program = nullptr;
};

struct Answer
{
    const char* name;
    bool agree;
    std::function<void (qztest::XTestDriver&)> act;
};

const Answer kAnswers[] = {
    {"click_agree", true, [] (qztest::XTestDriver& x) { x.Click (kAgreeButton.CentreX(), kAgreeButton.CentreY()); }},
    {"return", true, [] (qztest::XTestDriver& x) { x.Key ("Return"); }},
    {"click_cancel", false,
     [] (qztest::XTestDriver& x) { x.Click (kCancelButton.CentreX(), kCancelButton.CentreY()); }},
    {"escape", false, [] (qztest::XTestDriver& x) { x.Key ("Escape"); }},
};

class FirstRunAnswers : public FirstRunE2e, public ::testing::WithParamInterface<std::tuple<Answer, bool>>
{
protected:
    bool WithWindowManager() const override { return std::get<1> (GetParam()); }
};
} // namespace

TEST_P (FirstRunAnswers, TheAgreementIsWholeAndItsAnswerDecidesTheStart)
{
    const auto& answer = std::get<0> (GetParam());
    const std::string name = std::string (answer.name) + (WithWindowManager() ? "_wm" : "");
    const auto box = StartToAgreement ("first_run_agreement_" + name + ".png");
    ASSERT_TRUE (box.has_value());
    EXPECT_FALSE (Running ("WvGamingTray")) << "nothing but the agreement before it is answered";

    qztest::XTestDriver driver (server.Display());
    ASSERT_TRUE (driver.IsOpen());
    driver.SetWindow (box->id, qztest::ProgramSession::kScreenScale);
    // The pointer over the box first, as a person's would be before a key or a click.
    driver.Move (kWidth / 2, kHeight / 2);
    driver.Pause (200);
    answer.act (driver);

    if (!answer.agree)
    {
        EXPECT_EQ (program->WaitForExit (qztest::ProgramSession::kStartWaitMs).value_or (-1), 0)
            << session.Log ("WvGamingUI");
        EXPECT_TRUE (session.ReadDataFile ("ui_firsttime").empty()) << "still a first run";
        for (const char* name : {"WvGamingUI", "WvGamingTray", "WvService", "WvBgService"})
            EXPECT_FALSE (Running (name)) << name << " left running";
        return;
    }

    // The home page: the program's main window, and the chain running behind it.
    const auto main = MainWindow();
    ASSERT_TRUE (main.has_value()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
    EXPECT_TRUE (qztest::WaitForNoWindowTitled (server.Display(), program->Pid(), kTitle, 5000));
    EXPECT_NEAR (main->width, 1920 * qztest::ProgramSession::kScreenScale, 1.5);
    for (const char* peer : {"WvService", "WvBgService", "WvGamingTray"})
        EXPECT_TRUE (session.WaitForProcess (peer, true, qztest::ProgramSession::kStartWaitMs)) << peer;
    EXPECT_TRUE (session.WaitForLog ("WvGamingUI", "MainWindow created", qztest::ProgramSession::kStartWaitMs))
        << session.Log ("WvGamingUI");
    EXPECT_FALSE (session.ReadDataFile ("ui_firsttime").empty()) << "the first run is done";
    EXPECT_NE (session.ReadDataFile ("app.json").find ("\"AutoCheckNewVersion\": true"), std::string::npos)
        << session.ReadDataFile ("app.json");
    // The home page drawn before it is photographed (its preview alone animates a small part).
    EXPECT_FALSE (
        qztest::WaitForSettledPicture (server.Display(), main->id, 0.05, qztest::ProgramSession::kStartWaitMs).empty());
    ExpectMainWindowCentred (*main);
    EXPECT_TRUE (session.Screenshot (*main, qztest::ScreenshotPath ("first_run_home_" + name + ".png")));
    EXPECT_TRUE (program->IsRunning());
}

INSTANTIATE_TEST_SUITE_P (ByMouseAndKeyboard, FirstRunAnswers,
                          ::testing::Combine (::testing::ValuesIn (kAnswers), ::testing::Bool()),
                          [] (const auto& info) {
                              return std::string (std::get<0> (info.param).name) +
                                     (std::get<1> (info.param) ? "_UnderAWindowManager" : "");
                          });

// Another program of the session holds the settings lock for seconds at a new user's first start
// (as the background program does while it rebuilds the data folder). The start waits for it off
// its message thread, which meanwhile sits in its idle wait (one that waited there would also
// break the thread rule, which ends the program in the session); the agreement comes once the
// lock is free, and the window once it is answered.
TEST_F (FirstRunE2e, AFirstStartWhileAnotherProgramHoldsTheSettingsLockEndsWithTheWindow)
{
    constexpr int kHeldMs = 6000;
    ASSERT_NE (session.StartProgram ("sarvik-test-hold-lock", {std::to_string (kHeldMs)}), nullptr);
    const auto holderSays = [this] (const std::string& word)
    { return session.ErrorOutput ("sarvik-test-hold-lock").find (word) != std::string::npos; };
    ASSERT_TRUE (qztest::WaitUntil ([&] { return holderSays ("held"); }, 10000, 10))
        << session.ErrorOutput ("sarvik-test-hold-lock");

    const auto heldSince = std::chrono::steady_clock::now();
    program = session.StartProgram ("WvGamingUI");
    ASSERT_NE (program, nullptr);
    const auto pid = session.ProgramPid (*program);
    const auto mainThread = qztest::ProcFolder (pid) + "/task/" + std::to_string (pid);
    // Looked at in the lock's last two seconds, when the start has long reached the data folder's
    // preparation (the time passing is the point: its earlier pauses are idle waits too).
    std::this_thread::sleep_until (heldSince + std::chrono::milliseconds (kHeldMs - 2000));
    EXPECT_TRUE (qztest::WaitUntil ([&] { return holderSays ("released") || qztest::ThreadSyscall (mainThread) == SYS_poll; },
                                    kHeldMs, 5) &&
                 !holderSays ("released"))
        << "the message thread was not in its idle wait while the lock was held";

    const auto box = WaitForAgreement ("first_run_lock_held_agreement.png");
    ASSERT_TRUE (box.has_value());
    EXPECT_TRUE (holderSays ("released")) << "the agreement came only once the data folder was prepared";
    qztest::XTestDriver driver (server.Display());
    ASSERT_TRUE (driver.IsOpen());
    driver.SetWindow (box->id, qztest::ProgramSession::kScreenScale);
    driver.Move (kWidth / 2, kHeight / 2);
    driver.Pause (200);
    driver.Click (kAgreeButton.CentreX(), kAgreeButton.CentreY());

    const auto main = MainWindow();
    ASSERT_TRUE (main.has_value()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
    EXPECT_TRUE (session.WaitForLog ("WvGamingUI", "MainWindow created", qztest::ProgramSession::kStartWaitMs)) << session.Log ("WvGamingUI");
    EXPECT_NE (session.ReadDataFile ("mouse.json").find ("\"Mouse\""), std::string::npos) << "the data folder was prepared";
    // Let the home page paint before it is photographed.
    driver.Pause (1500);
    ExpectMainWindowCentred (*main);
    EXPECT_TRUE (session.Screenshot (*main, qztest::ScreenshotPath ("first_run_lock_held_home.png")));
    EXPECT_TRUE (program->IsRunning());
}

namespace
{
class LaterBoxes : public FirstRunE2e, public ::testing::WithParamInterface<bool>
{
protected:
    bool WithWindowManager() const override { return GetParam(); }
    std::string MouseState() const override { return "[cable]\nrate 2\n"; }

    std::string MouseLine (const std::string& key) const
    {
        const auto text = qztest::ReadTextFile (session.Root() + "/virtual-mouse.txt");
        const auto at = text.find ("\n" + key + " ");
        return at == std::string::npos ? std::string() : text.substr (at + 1, text.find ('\n', at + 1) - at - 1);
    }

    // The factory-reset question of the main settings page, once it shows: the program's box
    // (500 x 206 units) centred on the window, which stands centred on the screen.
    std::optional<qztest::WindowInfo> RestoreQuestion (const qztest::WindowInfo& seen, const std::string& screenshot)
    {
        const auto main = ExpectMainWindowCentred (seen).value_or (seen);
        const auto box = session.ExpectBoxOver (main, program->Pid(), "Set values of Gaming Mouse",
                                                qztest::ScreenshotPath (screenshot), 10000);
        if (!box)
            return box;
        EXPECT_NEAR (box->width, 500 * qztest::ProgramSession::kScreenScale, 1.5);
        EXPECT_NEAR (box->height, 206 * qztest::ProgramSession::kScreenScale, 1.5);
        EXPECT_NEAR (box->x + box->width / 2, main.x + main.width / 2, 3) << "centred on the window";
        EXPECT_NEAR (box->y + box->height / 2, main.y + main.height / 2, 3) << "centred on the window";
        return box;
    }
};
} // namespace

// After the first start, the boxes the user meets later: the factory-reset question, asked three
// times, opens centred on the window each time; Escape answers Cancel, Return answers OK (the
// button drawn as the main one) and the mouse is reset.
TEST_P (LaterBoxes, AQuestionOpenedAgainIsCentredAndItsKeysAnswerAsDrawn)
{
    const auto agreement =
        StartToAgreement (std::string ("later_boxes_agreement") + (GetParam() ? "_wm" : "") + ".png");
    ASSERT_TRUE (agreement.has_value());
    qztest::XTestDriver driver (server.Display());
    driver.SetWindow (agreement->id, qztest::ProgramSession::kScreenScale);
    driver.Click (kAgreeButton.CentreX(), kAgreeButton.CentreY());

    const auto main = MainWindow();
    ASSERT_TRUE (main.has_value()) << session.Log ("WvGamingUI");
    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "MainWindow created", qztest::ProgramSession::kStartWaitMs));
    driver.SetWindow (main->id, qztest::ProgramSession::kScreenScale);
    const auto home =
        qztest::WaitForSettledPicture (server.Display(), main->id, 0.05, qztest::ProgramSession::kStartWaitMs);
    ASSERT_FALSE (home.empty()) << "the home page never settled";
    driver.Click (1744 + 43, 57 + 43); // the gear: the main settings page, which replaces most of it
    ASSERT_TRUE (
        qztest::WaitForPictureChange (server.Display(), main->id, home, 0.2, qztest::ProgramSession::kStartWaitMs))
        << "the main settings page did not show";
    ASSERT_EQ (MouseLine ("rate"), "rate 2");

    // The restore button at 37,272 of the page, which sits at 148,129 in the window.
    constexpr int kRestoreX = 148 + 37 + 65, kRestoreY = 129 + 272 + 18;
    const std::string suffix = GetParam() ? "_wm" : "";
    for (int round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE ("cancelled question " + std::to_string (round));
        driver.Click (kRestoreX, kRestoreY);
        const auto box = RestoreQuestion (*main, "later_boxes_question_" + std::to_string (round) + suffix + ".png");
        ASSERT_TRUE (box.has_value());
        driver.Key ("Escape");
        EXPECT_TRUE (
            qztest::WaitForNoWindowTitled (server.Display(), program->Pid(), "Set values of Gaming Mouse", 5000));
        // Time passing is the point: nothing comes of a Cancel to wait for, while a reset the
        // answer had started would reach the mouse well within this (Return's below, at once).
        driver.Pause (500);
        EXPECT_EQ (MouseLine ("rate"), "rate 2") << "Escape is Cancel: the mouse is not reset";
    }
    driver.Click (kRestoreX, kRestoreY);
    ASSERT_TRUE (RestoreQuestion (*main, "later_boxes_question_3" + suffix + ".png").has_value());
    driver.Key ("Return");
    EXPECT_TRUE (qztest::WaitUntil ([&] { return MouseLine ("rate") != "rate 2"; }, 10000, 100))
        << "Return is OK: the mouse is reset (" << MouseLine ("rate") << ")";
    EXPECT_TRUE (program->IsRunning());
}

INSTANTIATE_TEST_SUITE_P (WithAndWithoutAWindowManager, LaterBoxes, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "UnderAWindowManager" : "Bare"; });

// A "--close" while the agreement is open (a second start's, handed over through the instance
// channel) ends the program without building its window; nothing was agreed, so the next start
// asks again. The program's own "--close" ends it before the agreement.
TEST_F (FirstRunE2e, ACloseWhileTheAgreementIsOpenEndsTheProgramWithoutItsWindow)
{
    auto* own = session.StartProgram ("WvGamingUI", {"--close"});
    ASSERT_NE (own, nullptr);
    EXPECT_EQ (own->WaitForExit (qztest::ProgramSession::kStartWaitMs).value_or (-1), 0);
    EXPECT_TRUE (qztest::WindowsOfProcess (server.Display(), own->Pid()).empty());

    const auto agreement = StartToAgreement ("first_run_agreement_before_close.png");
    ASSERT_TRUE (agreement.has_value());
    auto* second = session.StartProgram ("WvGamingUI", {"--close"});
    ASSERT_NE (second, nullptr);
    // Every window the program shows until it ends: the agreement alone.
    std::vector<qztest::WindowInfo> others;
    const bool ended = qztest::WaitUntil (
        [&]
        {
            for (const auto& w : qztest::WindowsOfProcess (server.Display(), program->Pid()))
                if (w.id != agreement->id)
                    others.push_back (w);
            return !program->IsRunning();
        },
        qztest::ProgramSession::kStartWaitMs, 20);
    EXPECT_TRUE (ended) << "the program ends";
    EXPECT_EQ (program->WaitForExit (1000).value_or (-1), 0);
    EXPECT_EQ (second->WaitForExit (qztest::ProgramSession::kStartWaitMs).value_or (-1), 0);
    for (const auto& w : others)
        ADD_FAILURE() << "a window \"" << w.title << "\" " << w.width << "x" << w.height << " was shown";
    EXPECT_TRUE (session.ReadDataFile ("ui_firsttime").empty()) << "nothing was agreed";
    EXPECT_EQ (session.Log ("WvGamingUI").find ("MainWindow created"), std::string::npos);

    // The next start asks again.
    ASSERT_TRUE (StartToAgreement ("first_run_agreement_after_close.png").has_value());
}

namespace
{
// A receiver plugged in whose mouse is switched off: the receiver answers only its link status
// until the mouse is switched on (SIGUSR1 to the virtual mouse), then reports the link.
class SilentReceiver : public FirstRunE2e
{
protected:
    std::string MouseInterfaces() const override { return "receiver"; }
    std::vector<std::string> MouseOptions() const override { return {"--mouse-off"}; }
    // Static green: the home page's picture of the mouse shows it on its wheel (about 1300 pixels
    // at this scale) once the mouse is known.
    std::string MouseState() const override { return "[receiver]\nlighting 0 100 2 0 0 255 0 0 255 0 0 255 0 16 0\n"; }

    // Green pixels in the home page's picture of the mouse (810, 258, 301 x 480 units).
    int GreenPixelsOfTheMouse (const qztest::WindowInfo& main) const
    {
        int width = 0, height = 0;
        const auto pixels = qztest::GrabWindowPixels (server.Display(), main.id, width, height);
        int green = 0;
        for (auto p :
             qztest::CropInUnits (pixels, width, height, qztest::ProgramSession::kScreenScale, 810, 258, 301, 480))
            green += ((p >> 8) & 0xFF) > 160 && ((p >> 16) & 0xFF) < 100 && (p & 0xFF) < 100;
        return green;
    }
};
} // namespace

// The first start with a receiver whose mouse is switched off: the start does not wait for the
// mouse (its first look at the receiver runs on the device worker; on the message thread the
// suite's thread rule would end the program), the home page shows the mouse unlit, as with no
// mouse, and once the mouse is switched on it shows its lighting.
TEST_F (SilentReceiver, TheWindowShowsWithoutTheMouseAndTheMouseOnceItAnswers)
{
    const auto agreement = StartToAgreement ("silent_receiver_agreement.png");
    ASSERT_TRUE (agreement.has_value());
    qztest::XTestDriver driver (server.Display());
    driver.SetWindow (agreement->id, qztest::ProgramSession::kScreenScale);
    driver.Click (kAgreeButton.CentreX(), kAgreeButton.CentreY());

    const auto main = MainWindow();
    ASSERT_TRUE (main.has_value()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "MainWindow created", qztest::ProgramSession::kStartWaitMs));
    driver.SetWindow (main->id, qztest::ProgramSession::kScreenScale);
    driver.Move (1700, 900);
    driver.Pause (1500); // a silent mouse has had time to show, were it to
    EXPECT_TRUE (session.Screenshot (*main, qztest::ScreenshotPath ("silent_receiver_no_mouse.png")));
    EXPECT_LT (GreenPixelsOfTheMouse (*main), 50) << "no mouse yet: the picture is unlit";

    const auto mice = session.ProcessesNamed ("sarvik-virtual-mouse");
    ASSERT_EQ (mice.size(), 1u);
    ASSERT_EQ (::kill (mice.front(), SIGUSR1), 0);
    int green = 0;
    EXPECT_TRUE (qztest::WaitUntil ([&] { return (green = GreenPixelsOfTheMouse (*main)) > 500; },
                                    qztest::ProgramSession::kStartWaitMs, 200))
        << "the mouse switched on does not show (" << green << " green pixels)\n"
        << session.Log ("WvGamingUI");
    EXPECT_TRUE (session.Screenshot (*main, qztest::ScreenshotPath ("silent_receiver_mouse_on.png")));
    EXPECT_TRUE (program->IsRunning());
}

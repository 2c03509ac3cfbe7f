// A new user's first start, as run.sh gives it: a fresh home with nothing prepared, the virtual
// mouse, the service registered by install-user-service and not running. The real settings
// program shows the agreement; the user answers it with the mouse or the keyboard.
#include "ProgramSession.h"
#include "XTestDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr int kStartMs = 30000;
// 1920 x 1080 at 96 DPI: the programs draw at 0.95.
constexpr double kScale = 0.95;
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
    for (auto p : qztest::CropInUnits (pixels, width, height, kScale, area.x, area.y, area.width, area.height))
        bright += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 3 * 0x90;
    return bright;
}

class FirstRunE2e : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QZ_REQUIRE_SESSION (session);
        session.SetDisplay (server.Display());
        ASSERT_FALSE (server.Display().empty());
        ASSERT_TRUE (session.StartVirtualMouse());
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
        std::optional<qztest::WindowInfo> box;
        qztest::WaitUntil (
            [&]
            {
                for (const auto& w : qztest::WindowsOfProcess (server.Display(), program->Pid()))
                    if (w.title == kTitle)
                        box = w;
                return box.has_value();
            },
            kStartMs, 50);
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
                return BrightPixels (pixels, width, height, kTextArea) > 2000
                       && BrightPixels (pixels, width, height, kAgreeButton) > 500
                       && BrightPixels (pixels, width, height, kCancelButton) > 200;
            },
            10000, 100);
        EXPECT_TRUE (session.Screenshot (*box, qztest::ScreenshotPath (screenshot)));
        EXPECT_NEAR (box->width, kWidth * kScale, 1.5);
        EXPECT_NEAR (box->height, kHeight * kScale, 1.5);
        EXPECT_TRUE (drawn) << "text " << BrightPixels (pixels, width, height, kTextArea) << ", Agree "
                            << BrightPixels (pixels, width, height, kAgreeButton) << ", Cancel "
                            << BrightPixels (pixels, width, height, kCancelButton) << " bright pixels";
        // Centred on the screen.
        EXPECT_NEAR (box->x + box->width / 2, 960, 2);
        EXPECT_NEAR (box->y + box->height / 2, 540, 2);
        return box;
    }

    bool Running (const char* name) const { return !session.ProcessesNamed (name).empty(); }

    qztest::PrivateXServer server{96};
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
    {"click_agree", true,
     [] (qztest::XTestDriver& x) { x.Click (kAgreeButton.CentreX(), kAgreeButton.CentreY()); }},
    {"return", true, [] (qztest::XTestDriver& x) { x.Key ("Return"); }},
    {"click_cancel", false,
     [] (qztest::XTestDriver& x) { x.Click (kCancelButton.CentreX(), kCancelButton.CentreY()); }},
    {"escape", false, [] (qztest::XTestDriver& x) { x.Key ("Escape"); }},
};

class FirstRunAnswers : public FirstRunE2e, public ::testing::WithParamInterface<Answer>
{
};
} // namespace

TEST_P (FirstRunAnswers, TheAgreementIsWholeAndItsAnswerDecidesTheStart)
{
    const auto& answer = GetParam();
    const auto box = StartToAgreement (std::string ("first_run_agreement_") + answer.name + ".png");
    ASSERT_TRUE (box.has_value());
    EXPECT_FALSE (Running ("WvGamingTray")) << "nothing but the agreement before it is answered";

    qztest::XTestDriver driver (server.Display());
    ASSERT_TRUE (driver.IsOpen());
    driver.SetWindow (box->id, kScale);
    // The pointer over the box first, as a person's would be before a key or a click.
    driver.Move (kWidth / 2, kHeight / 2);
    driver.Settle (200);
    answer.act (driver);

    if (!answer.agree)
    {
        EXPECT_EQ (program->WaitForExit (kStartMs).value_or (-1), 0) << session.Log ("WvGamingUI");
        EXPECT_TRUE (session.ReadDataFile ("ui_firsttime").empty()) << "still a first run";
        for (const char* name : {"WvGamingUI", "WvGamingTray", "WvService", "WvBgService"})
            EXPECT_FALSE (Running (name)) << name << " left running";
        return;
    }

    // The home page: the program's main window, and the chain running behind it.
    std::optional<qztest::WindowInfo> main;
    qztest::WaitUntil (
        [&]
        {
            for (const auto& w : qztest::WindowsOfProcess (server.Display(), program->Pid()))
                if (w.title != kTitle && w.width > 1000)
                    main = w;
            return main.has_value();
        },
        kStartMs, 100);
    ASSERT_TRUE (main.has_value()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
    EXPECT_TRUE (qztest::WaitForNoWindowTitled (server.Display(), program->Pid(), kTitle, 5000));
    EXPECT_NEAR (main->width, 1920 * kScale, 1.5);
    for (const char* peer : {"WvService", "WvBgService", "WvGamingTray"})
        EXPECT_TRUE (session.WaitForProcess (peer, true, kStartMs)) << peer;
    EXPECT_TRUE (session.WaitForLog ("WvGamingUI", "MainWindow created", kStartMs)) << session.Log ("WvGamingUI");
    EXPECT_FALSE (session.ReadDataFile ("ui_firsttime").empty()) << "the first run is done";
    EXPECT_NE (session.ReadDataFile ("app.json").find ("\"AutoCheckNewVersion\": true"), std::string::npos)
        << session.ReadDataFile ("app.json");
    // Let the home page paint before it is photographed.
    driver.Settle (1500);
    EXPECT_TRUE (session.Screenshot (*main, qztest::ScreenshotPath (std::string ("first_run_home_") + answer.name
                                                                    + ".png")));
    EXPECT_TRUE (program->IsRunning());
}

INSTANTIATE_TEST_SUITE_P (ByMouseAndKeyboard, FirstRunAnswers, ::testing::ValuesIn (kAnswers),
                          [] (const auto& info) { return std::string (info.param.name); });

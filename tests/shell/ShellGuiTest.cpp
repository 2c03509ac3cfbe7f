// The shell's pages and windows under Xvfb: navigation between the containers, the preview
// without a mouse, the restart after display changes, and the agreement dialog's effect on
// app.json.
#include "MouseManagerStart.h"
#include <App/LookAndFeel_SarvikPk.h>
#include <App/MainWindow.h>
#include <App/PrivacyPolicyAlertWindow.h>
#include <Home/HomePage.h>
#include <Lighting/MouseOffComponent.h>

#include "BuildFolders.h"
#include "MessagePump.h"
#include "ShellTestFolders.h"
#include "UiDriver.h"
#include <Common/Interface/Language.h>
#include <Common/Mouse/MouseDataCache.h>
#include <Common/Mouse/SarvikMouseManager.h>
#include <Common/Platform/Folders.h>
#include <Common/System/UserFolders.h>

#include <Controls/Boxes.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <cmath>

using zov::PrivacyPolicyAlertWindow;

namespace
{
// Tests the shell's pages and windows inside the test process. Navigation tests toggle a
// HomePage's buttons and press back buttons, pumping messages until the page switch lands. The
// restart test builds a MainWindow on a DisplaySeam whose screen size the test changes by hand,
// then counts the relaunch calls. The agreement tests open the dialog, answer it, and read back
// the app.json it may rewrite. TearDown removes the mouse data cache and ends the mouse manager,
// so no test inherits them.
class ShellGui : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite.
    static void SetUpTestSuite() { shelltest::UsePrivateDataFolder(); }

    void TearDown() override
    {
        zov::MouseDataCache::DeleteInstance();
        qztest::EndMouseManager();
    }
};
} // namespace

TEST_F (ShellGui, NavigationBetweenThePages)
{
    // With false the page opens on the home view, as the checks below show; the next test passes
    // true and lands on the settings page.
    zov::HomePage home (false);
    home.setSize (1920, 1080);
    ASSERT_NE (dynamic_cast<zov::sarvik::MouseOffComponent*> (home.GetPreview()), nullptr) << "no mouse: off";
    // The off preview is centred across the 1920 width: 810 + 301 / 2 = 960.5.
    EXPECT_EQ (home.GetPreview()->getBounds(), juce::Rectangle<int> (810, 258, 301, 480));
    EXPECT_EQ (home.GetCurrentPage(), &home);

    // With a synchronous notification the page switches inside this call, so the checks after open
    // need no message pumping; the back buttons below do need it.
    auto open = [] (juce::Button& b) { b.setToggleState (true, juce::sendNotificationSync); };
    // Counts the navigation buttons that are ticked; being one radio group, no more than one may
    // be ticked at once.
    auto onCount = [&]
    {
        int n = 0;
        for (juce::Button* b :
             std::initializer_list<juce::Button*>{&home.GetSettingsButton(), &home.GetLightingButton(),
                                                  &home.GetMacroButton(), &home.GetMouseSettingsButton()})
            n += b->getToggleState() ? 1 : 0;
        return n;
    };

    // Lighting, then settings from there, then back: the lighting page again.
    open (home.GetLightingButton());
    EXPECT_EQ (home.GetCurrentPage(), &home.GetLightPage());
    EXPECT_TRUE (home.GetLightPage().isVisible());
    EXPECT_FALSE (home.GetPreview()->isVisible());
    open (home.GetSettingsButton());
    EXPECT_EQ (home.GetCurrentPage(), &home.GetMainSettingPage());
    EXPECT_FALSE (home.GetLightPage().isVisible());
    EXPECT_EQ (onCount(), 1) << "one radio group";
    // Back from settings returns to the page that opened it, the lighting page, not home, and only
    // after messages are dispatched.
    home.GetMainSettingPage().GetBackButton().triggerClick();
    qztest::DispatchMessagesUntil ([&] { return home.GetCurrentPage() == &home.GetLightPage(); }, 5000);
    EXPECT_EQ (home.GetCurrentPage(), &home.GetLightPage());
    EXPECT_TRUE (home.GetLightPage().isVisible());

    // Back from lighting: the home view.
    home.GetLightPage().GetBackButton().triggerClick();
    qztest::DispatchMessagesUntil ([&] { return home.GetCurrentPage() == &home; }, 5000);
    EXPECT_EQ (home.GetCurrentPage(), &home);
    EXPECT_FALSE (home.GetLightPage().isVisible());
    EXPECT_TRUE (home.GetPreview()->isVisible());
    EXPECT_EQ (onCount(), 0);

    // Opening the mouse settings page while the macro page is open keeps the count at 1, so the
    // macro button is unticked.
    for (auto* pair : {&home.GetMacroButton(), &home.GetMouseSettingsButton()})
    {
        open (*pair);
        EXPECT_NE (home.GetCurrentPage(), &home);
        EXPECT_EQ (onCount(), 1);
    }
    // After macro then mouse settings, back is expected to reach the home view directly.
    home.GetMouseSettingPage().GetBackButton().triggerClick();
    qztest::DispatchMessagesUntil ([&] { return home.GetCurrentPage() == &home; }, 5000);
    EXPECT_EQ (home.GetCurrentPage(), &home);
}

TEST_F (ShellGui, LaunchMainSettingOpensTheSettingsPageAtOnce)
{
    zov::HomePage home (true);
    EXPECT_EQ (home.GetCurrentPage(), &home.GetMainSettingPage());
    EXPECT_TRUE (home.GetMainSettingPage().isVisible());
    home.GetMainSettingPage().GetBackButton().triggerClick();
    qztest::DispatchMessagesUntil ([&] { return home.GetCurrentPage() == &home; }, 5000);
    EXPECT_EQ (home.GetCurrentPage(), &home);
}

TEST_F (ShellGui, TwoDisplayChangesHalfASecondApartRelaunchOnce)
{
    // Pixels of the screen; the toolkit reports them in logical units of its scale.
    int pixelWidth = 1920, pixelHeight = 1080;
    double global = 1.0;
    zov::DisplaySeam seam;
    // Reports the screen in logical units: at factor 0.95, 1920 pixels become lround(1920 / 0.95)
    // = 2021 wide.
    seam.report = [&]
    {
        return zov::LinuxDisplayReport{(int) std::lround (pixelWidth / global),
                                       (int) std::lround (pixelHeight / global), global, global};
    };
    seam.launcherDpi = [] { return 0; };
    seam.getGlobalFactor = [&] { return global; };
    seam.setGlobalFactor = [&] (double f) { global = f; };
    int relaunches = 0;
    // The last argument is called for each relaunch, so the counter shows how many restarts the
    // window asked for.
    zov::MainWindow window ("test", false, seam, [&] { ++relaunches; });
    // Building the window already set the global factor through the seam, to 0.95 for a 1920 x
    // 1080 screen.
    EXPECT_NEAR (global, 0.95, 1e-6);
    window.parentSizeChanged();
    // The periods here are the point: a restart comes a second after the last change.
    qztest::DispatchMessagesFor (1300);
    EXPECT_EQ (relaunches, 0) << "nothing changed, nothing restarts";

    // Two changes 500 ms apart: if the wait started at the first one, the restart would come 1000
    // ms after it, which is before the check 1200 ms in.
    pixelWidth = 1366;
    window.parentSizeChanged();
    qztest::DispatchMessagesFor (500);
    pixelWidth = 1280;
    window.parentSizeChanged();
    qztest::DispatchMessagesFor (700);
    // Only 700 ms have passed since the last change, so the one-second wait is still running.
    EXPECT_EQ (relaunches, 0) << "a second after the last change";
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return relaunches > 0; }, 5000)) << "no restart";
    EXPECT_EQ (relaunches, 1);
    qztest::DispatchMessagesFor (1200); // a period: no second restart comes in it
    EXPECT_EQ (relaunches, 1);
    // Puts the toolkit's desktop scale back to 1.0 for the tests that follow.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
}

TEST_F (ShellGui, AgreementWritesTheChoiceOnlyOnAgree)
{
    const auto appJson = zov::sarvik::GetUserDataFile ("app.json");
    const juce::String original = "{\n  \"AutoStartApSwitch\": false,\n  \"Extra\": 7\n}\n";
    struct Case
    {
        const char* name;
        std::function<void (PrivacyPolicyAlertWindow&)> act;
        int result;
        int autoCheck; // -1: file unchanged
    };
    const Case cases[] = {
        {"agree ticked", [] (PrivacyPolicyAlertWindow& w) { w.GetAgreeButton().onClick(); }, 1, 1},
        {"agree unticked",
         [] (PrivacyPolicyAlertWindow& w)
         {
             w.GetCheckBox().setToggleState (false, juce::dontSendNotification);
             w.GetAgreeButton().onClick();
         },
         1, 0},
        {"cancel", [] (PrivacyPolicyAlertWindow& w) { w.GetCancelButton().onClick(); }, 0, -1},
        {"escape",
         [] (PrivacyPolicyAlertWindow& w) { w.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)); },
         0, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case starts from the same file, so the byte-for-byte check on cancel and escape
        // does not depend on what the case before it wrote.
        ASSERT_TRUE (appJson.replaceWithText (original, false, false, "\n"));
        int result = -1;
        zov::ShowPrivacyAgreement ([&] (bool agreed) { result = agreed ? 1 : 0; });
        // The box is shown through the message loop, so it exists only after messages have been
        // pumped.
        qztest::DispatchMessagesUntil ([] { return zov::Boxes::Current() != nullptr; }, 5000);
        auto* window = dynamic_cast<PrivacyPolicyAlertWindow*> (zov::Boxes::Current());
        ASSERT_NE (window, nullptr) << "the agreement is the box on screen";
        EXPECT_EQ (window->getWidth(), 819);
        EXPECT_EQ (window->getHeight(), 614);
        EXPECT_TRUE (window->GetCheckBox().getToggleState());
        EXPECT_FALSE (window->GetTextBox().getText().isEmpty())
            << "the agreement text is shown: " << zov::sarvik::GetPrivacyTextFile().getFullPathName();
        EXPECT_EQ (window->GetTextBox().getJustificationType().getOnlyVerticalFlags(), juce::Justification::top)
            << "read from the top of its box";
        // Only the ticked agree case saves the picture, so it is written once per run.
        if (c.result == 1 && c.autoCheck == 1)
        {
            const auto out = juce::File (qztest::OutputFolder ("tests"));
            juce::FileOutputStream stream (out.getChildFile ("agreement_dialog.png"));
            // The stream opens at the end of an existing file; rewinding and truncating make the
            // PNG replace an earlier one instead of being appended to it.
            stream.setPosition (0);
            stream.truncate();
            juce::PNGImageFormat().writeImageToStream (window->createComponentSnapshot (window->getLocalBounds()),
                                                       stream);
        }
        c.act (*window);
        // Agree answers once the choice is saved (off the message thread).
        EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return result != -1 && zov::Boxes::Current() == nullptr; },
                                                    5000));
        EXPECT_EQ (result, c.result);
        const auto text = appJson.loadFileAsString();
        if (c.autoCheck < 0)
        {
            EXPECT_EQ (text, original) << "byte for byte";
        }
        else
        {
            const auto json = juce::JSON::parse (text);
            // The saved value follows the check box: ticked gives true, unticked gives false.
            EXPECT_EQ ((bool) json["AutoCheckNewVersion"], c.autoCheck == 1);
            EXPECT_EQ ((int) json["Extra"], 7) << "other keys kept";
        }
    }
}

TEST_F (ShellGui, AgreementFileFollowsTheLanguage)
{
    const std::pair<const char*, const char*> rows[] = {{"en-US", "privacy_en.txt"},
                                                        {"zh-CN", "privacy_cn.txt"},
                                                        {"ru-RU", "privacy_ru.txt"},
                                                        {"de-DE", "privacy_en.txt"}};
    // A locale without its own text, such as de-DE, falls back to the English file.
    for (const auto& [locale, file] : rows)
        EXPECT_EQ (zov::sarvik::GetPrivacyFileName (locale), file) << locale;
}

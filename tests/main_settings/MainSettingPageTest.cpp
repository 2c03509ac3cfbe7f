// The main settings page under Xvfb: language choice, the update switch, the factory reset, the
// layout rule, the background firmware check, and screenshots in the three languages.
#include "BuildFolders.h"
#include "CoreTestEnvironment.h"
#include "FakeFirmwareMouse.h"
#include "FullDisk.h"
#include "MessagePump.h"
#include "TestHttpServer.h"
#include "UiDriver.h"
#include <MainSettings/MainSettingPageContainer.h>

#include <Common/Interface/Language.h>
#include <Common/Interface/SarvikAssetManager.h>
#include <Common/Mouse/MouseDataCache.h>
#include <Common/Mouse/MouseWork.h>
#include <Common/Mouse/SignalHub.h>
#include <Common/Settings/AppJson.h>
#include <Common/Settings/MouseJson.h>
#include <Controls/Boxes.h>
#include <Controls/ControlSeams.h>
#include <Controls/CustomAlertWindow.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <optional>

#include <unistd.h>

using namespace zov;
using settingstest::GetCoreFolders;

namespace
{
class MainSettingPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto& folders = GetCoreFolders();
        const auto data = settingstest::SourceDataFolder();
        for (auto name : {"default_app.json", "default_mouse.json"})
            data.getChildFile (name).copyFileTo (folders.programFolder.getChildFile (name));
        data.getChildFile ("tr").copyDirectoryTo (folders.programFolder.getChildFile ("tr"));
        data.getChildFile ("mui").copyDirectoryTo (folders.programFolder.getChildFile ("mui"));
        mouseJson = folders.dataFolder.getChildFile ("mouse.json");
        appJson = folders.dataFolder.getChildFile ("app.json");
        data.getChildFile ("default_mouse.json").copyFileTo (mouseJson);
        data.getChildFile ("default_app.json").copyFileTo (appJson);
        sarvik::SetLanguageSources ({nullptr, [this] { return installerLanguage; }});
    }

    void TearDown() override
    {
        sarvik::SetLanguageSources ({});
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    MainSettingPage::Seams Seams()
    {
        MainSettingPage::Seams seams;
        seams.relaunch = [this] (const juce::String& argument)
        {
            relaunches.add (argument);
            return true;
        };
        seams.quit = [this] { ++quits; };
        seams.resetMouse = [this] (const juce::String& path)
        {
            const std::scoped_lock lock (deviceLock);
            resets.add (path);
            if (stalled)
                stalled->wait();
            return mouseTakesReset;
        };
        seams.reloadMacros = [this]
        {
            const std::scoped_lock lock (deviceLock);
            resets.add ("macros");
        };
        seams.writeLighting = [this] (const SarvikMouseInfo&, const sarvik::LightingEffect& lighting)
        {
            const std::scoped_lock lock (deviceLock);
            resets.add ("lighting " + juce::String (lighting.effect));
            return true;
        };
        seams.device = mouse.Device();
        seams.applicationVersion = "1.5.83";
        return seams;
    }

    void FakeBoxes (MainSettingPage& page, bool answer = true)
    {
        page.prompter.Message = [this] (const juce::String&, const juce::String& text) { messages.add (text); };
        page.prompter.Confirm =
            [this, answer] (const juce::String&, const juce::String& text, Prompter::Answer answered)
        {
            messages.add (text);
            ++unanswered;
            qztest::AnswerLater (
                [this, answered = std::move (answered)] (bool yes)
                {
                    --unanswered;
                    answered (yes);
                },
                answer);
        };
        page.prompter.Acknowledge = [this] (const juce::String&, const juce::String& text, std::function<void()> closed)
        {
            messages.add (text);
            ++unanswered;
            qztest::AnswerLater (
                [this, closed = std::move (closed)]
                {
                    --unanswered;
                    closed();
                });
        };
    }

    // Sets a key of the document, or of its "Mouse" object.
    void SetJson (const juce::File& file, const juce::String& key, const juce::var& value, bool inMouse = false)
    {
        auto root = juce::JSON::parse (file);
        auto target = inMouse ? root["Mouse"] : root;
        target.getDynamicObject()->setProperty (key, value);
        file.replaceWithText (juce::JSON::toString (root));
    }

    juce::var Read (const juce::File& file, const juce::String& key)
    {
        return juce::JSON::parse (file)[key.toRawUTF8()];
    }

    // Runs the message loop until the page's reset has ended and shown its outcome.
    // Runs the message loop until every box asked so far has been answered.
    void WaitForAnswers()
    {
        EXPECT_TRUE (qztest::DispatchMessagesUntil ([this] { return unanswered == 0; }, 5000));
    }

    void WaitForReset (MainSettingPage& page)
    {
        WaitForAnswers();
        EXPECT_TRUE (qztest::DispatchMessagesUntil ([&page] { return !page.IsResetting(); }, 5000));
        // The switch's change of app.json, which runs on the worker too.
        EXPECT_TRUE (qztest::DispatchMessagesUntilIdle (MouseWork::GetInstance()));
    }

    juce::File mouseJson, appJson;
    std::optional<juce::String> installerLanguage;
    std::mutex deviceLock;
    bool mouseTakesReset = true;
    juce::WaitableEvent* stalled = nullptr; // the reset waits for it: a mouse that does not answer
    mstest::FakeFirmwareMouse mouse;
    juce::StringArray relaunches, messages, resets;
    int quits = 0;
    int unanswered = 0; // boxes asked whose answer has not come yet
};

const char* const kLanguageNotice =
    "Changes to the language setting will not take effect until the system is re-login.";
} // namespace

TEST_F (MainSettingPageTest, ChoosingALanguageSavesItAndRestartsOnThisPage)
{
    MainSettingPage page (Seams());
    FakeBoxes (page);
    page.GetLanguageBox().setSelectedId (3, juce::sendNotificationSync);
    WaitForAnswers();
    EXPECT_EQ ((int) Read (mouseJson, "Language"), 3);
    EXPECT_EQ (messages, juce::StringArray (kLanguageNotice));
    EXPECT_EQ (relaunches, juce::StringArray ("--launch-main-setting"));
    EXPECT_EQ (quits, 1);

    // The same language again is no change.
    page.GetLanguageBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (quits, 1);
    EXPECT_EQ (page.GetLanguageBox().getItemText (0), "Simplified Chinese");
    EXPECT_EQ (page.GetLanguageBox().getItemText (2), "English");
}

TEST_F (MainSettingPageTest, StoredLanguageZeroShowsTheInstallersWithoutWriting)
{
    const struct
    {
        std::optional<juce::String> installer;
        int item;
    } cases[] = {{juce::String ("1049"), 3}, {juce::String ("2052"), 2}, {juce::String ("1033"), 1}, {std::nullopt, 1}};
    const auto before = mouseJson.loadFileAsString();
    for (const auto& c : cases)
    {
        installerLanguage = c.installer;
        MainSettingPage page (Seams());
        EXPECT_EQ (page.GetLanguageBox().getSelectedId(), c.item) << c.installer.value_or ("none");
        EXPECT_EQ (MainSettingPage::GetEffectiveLanguageId (0), c.item);
    }
    EXPECT_EQ (MainSettingPage::GetEffectiveLanguageId (2), 2);
    EXPECT_EQ (mouseJson.loadFileAsString(), before);
}

TEST_F (MainSettingPageTest, SwitchSavesAtOnceAndFlipsTextAndPicture)
{
    MainSettingPage page (Seams());
    page.setBounds (0, 0, 1716, 951);
    qztest::UiDriver driver (page);
    const auto onPicture = page.GetAutoUpdateSwitch().getNormalImage();
    // The page shows the choice at once; the file has it once its change (off the message
    // thread, under the settings lock) is done.
    driver.click (page.GetAutoUpdateSwitch());
    EXPECT_EQ (page.GetAutoUpdateLabel().getText(), "Disable automatic check for updates");
    EXPECT_FALSE (page.GetAutoUpdateSwitch().getNormalImage() == onPicture);
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return !(bool) Read (appJson, "AutoCheckNewVersion"); }, 5000));
    driver.click (page.GetAutoUpdateSwitch());
    EXPECT_EQ (page.GetAutoUpdateLabel().getText(), "Enable automatic check for updates");
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return (bool) Read (appJson, "AutoCheckNewVersion"); }, 5000));
    EXPECT_TRUE (qztest::DispatchMessagesUntilIdle (MouseWork::GetInstance()));
    EXPECT_EQ (page.GetAutoUpdateLabel().getText(), "Enable automatic check for updates");
}

TEST_F (MainSettingPageTest, FactoryResetTable)
{
    const auto defaults = juce::JSON::parse (GetCoreFolders().programFolder.getChildFile ("default_mouse.json"));
    const char* notReset = "The mouse could not be reset. Check that it is connected and try again.";
    const struct Case
    {
        const char* name;
        int storedLanguage;
        bool autoUpdate;
        bool answer;
        bool present;    // a mouse is connected
        bool takesReset; // it answers the reset with success
        bool restart;
    } cases[] = {
        {"same locale, switch at its default", 0, true, true, true, true, false},
        {"locale changes, switch off", 3, false, true, true, true, true},
        {"cancel", 3, false, false, true, true, false},
        {"the mouse refuses or never answers", 3, false, true, true, false, false},
        {"no mouse", 3, false, true, false, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        relaunches.clear();
        messages.clear();
        resets.clear();
        quits = 0;
        mouse.present = c.present;
        mouseTakesReset = c.takesReset;
        SetJson (mouseJson, "Language", c.storedLanguage);
        SetJson (mouseJson, "CurrentEffect", 5, true);
        SetJson (mouseJson, "FavoriteColors", juce::Array<juce::var> ({"FF123456"}), true);
        SetJson (appJson, "AutoCheckNewVersion", c.autoUpdate);
        const auto appBefore = appJson.loadFileAsString();
        const auto mouseBefore = mouseJson.loadFileAsString();
        int factoryResets = 0;
        const auto key = SignalHub::GetInstance().AddMouseInfoListener (FactoryReset, [&] (const SarvikMouseInfo&)
                                                                        { ++factoryResets; });
        {
            MainSettingPage page (Seams());
            FakeBoxes (page, c.answer);
            page.RestoreFactoryDefaults();
            WaitForReset (page);
            const bool done = c.answer && c.present && c.takesReset;
            EXPECT_EQ (page.GetRestoreButton().IsActive(), !done);
            EXPECT_EQ (page.GetAutoUpdateSwitch().getToggleState(), done || c.autoUpdate);
            EXPECT_EQ (page.GetLanguageBox().getSelectedId(),
                       MainSettingPage::GetEffectiveLanguageId (
                           (juce::uint8) (done && c.restart ? (int) defaults["Language"] : c.storedLanguage)));
        }
        SignalHub::GetInstance().RemoveListener (key);
        if (!c.answer || !c.present || !c.takesReset)
        {
            EXPECT_EQ (mouseJson.loadFileAsString(), mouseBefore);
            EXPECT_EQ (appJson.loadFileAsString(), appBefore);
            EXPECT_EQ (factoryResets, 0);
            EXPECT_EQ (quits, 0);
            const auto expected = !c.answer
                                      ? juce::StringArray ("Are you sure to restore factory defaults?")
                                      : juce::StringArray ({"Are you sure to restore factory defaults?", notReset});
            EXPECT_EQ (messages, expected);
            EXPECT_EQ (resets, c.answer && c.present ? juce::StringArray ("fake:mouse") : juce::StringArray());
            continue;
        }
        EXPECT_EQ ((int) Read (mouseJson, "Language"), (int) defaults["Language"]);
        for (auto name : {"CurrentEffect", "FavoriteColors", "TurnOn", "SupportEffects"})
            EXPECT_EQ (juce::JSON::toString (Read (mouseJson, "Mouse")[name]),
                       juce::JSON::toString (defaults["Mouse"][name]))
                << name;
        // The mouse gets the lighting the file now holds, after its reset and the macros.
        juce::StringArray deviceWork{"fake:mouse", "macros"};
        deviceWork.add ("lighting " + defaults["Mouse"]["CurrentEffect"].toString());
        EXPECT_EQ (resets, deviceWork);
        if (c.autoUpdate)
            EXPECT_EQ (appJson.loadFileAsString(), appBefore) << "a switch at its default writes nothing";
        else
            EXPECT_TRUE ((bool) Read (appJson, "AutoCheckNewVersion"));
        EXPECT_EQ (factoryResets, 1);
        EXPECT_EQ (quits, c.restart ? 1 : 0);
        EXPECT_EQ (relaunches, c.restart ? juce::StringArray ("--launch-main-setting") : juce::StringArray());
    }
}

// A mouse that does not answer: the page says it is working, takes no conflicting input and its
// message loop runs; the outcome shows once the mouse answers.
TEST_F (MainSettingPageTest, AResetWaitingForTheMouseLeavesTheWindowAlive)
{
    juce::WaitableEvent release;
    stalled = &release;
    mouseTakesReset = false;
    const auto mouseBefore = mouseJson.loadFileAsString();
    MainSettingPage page (Seams());
    page.setBounds (0, 0, 1716, 951);
    FakeBoxes (page);
    page.RestoreFactoryDefaults();
    WaitForAnswers();
    ASSERT_TRUE (page.IsResetting());

    bool posted = false;
    juce::MessageManager::callAsync ([&posted] { posted = true; });
    for (int i = 0; i < 500 && !posted; ++i)
        qztest::UiDriver::pump (10);
    EXPECT_TRUE (posted) << "the message loop runs while the mouse is silent";
    EXPECT_TRUE (page.IsResetting());
    EXPECT_EQ (page.GetRestoreLabel().getText(), "Restoring factory defaults...");
    EXPECT_FALSE (page.GetRestoreButton().IsActive());
    EXPECT_FALSE (page.GetLanguageBox().isEnabled());
    EXPECT_FALSE (page.GetAutoUpdateSwitch().isEnabled());

    // Input that would conflict is refused: a second reset asks nothing, nor does an update,
    // which does not start while the reset owns the mouse.
    page.RestoreFactoryDefaults();
    FirmwareOffer offer;
    offer.newer = true;
    offer.version = "0106";
    offer.number = 106;
    page.GetUpgrader().UpgradeFirmware (offer);
    qztest::UiDriver::pump (50); // a period: nothing may be asked in it
    EXPECT_EQ (messages.size(), 1);
    EXPECT_FALSE (page.GetUpgrader().IsBusy());
    EXPECT_EQ (MouseGate::GetInstance().Owner(), MouseTask::FactoryReset);

    release.signal();
    WaitForReset (page);
    stalled = nullptr;
    EXPECT_EQ (messages[1], "The mouse could not be reset. Check that it is connected and try again.");
    EXPECT_EQ (page.GetRestoreLabel().getText(), "Restore settings to factory defaults");
    EXPECT_TRUE (page.GetRestoreButton().IsActive());
    EXPECT_TRUE (page.GetLanguageBox().isEnabled());
    EXPECT_EQ (mouseJson.loadFileAsString(), mouseBefore);
}

// A mouse that falls silent around the reset: one that does not answer before it is sent none;
// one that does not confirm it is watched until it answers again, and the page then follows a
// reset it carried out late (mouse.json, the language, the switch, the pages) or says it kept
// its settings; the page waits meanwhile and takes no input the reset would undo.
TEST_F (MainSettingPageTest, AResetTheMouseDidNotConfirm)
{
    const auto defaults = juce::JSON::parse (GetCoreFolders().programFolder.getChildFile ("default_mouse.json"));
    using Bytes = std::vector<uint8_t>;
    const Bytes held{1, 2, 3}, factory{9, 9, 9};
    const struct Case
    {
        const char* name;
        bool answersFirstRead;
        Bytes afterSilence; // what the mouse holds once it answers again
        bool goneMeanwhile; // the mouse leaves before it answers
        const char* told;   // the last box
        bool followed;      // the files and the pages follow a reset
    } cases[] = {
        {"silent before the reset",
         false,
         {},
         false,
         "The mouse could not be reset. Check that it is connected and try again.",
         false},
        {"carried out late", true, factory, false, nullptr, true},
        {"kept its settings", true, held, false,
         "The mouse answered again and keeps the settings it had: it was not reset.", false},
        {"gone before it answered", true, factory, true,
         "The mouse was disconnected before it answered. It may have been reset: the pages show what it holds once it "
         "is connected again.",
         false},
    };
    const char* late = "The mouse did not answer. If it carries out the reset when it answers again, the program "
                       "follows it.";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        messages.clear();
        resets.clear();
        quits = 0;
        mouse.present = true;
        mouseTakesReset = false; // no confirmation comes back
        SetJson (mouseJson, "Language", 3);
        SetJson (appJson, "AutoCheckNewVersion", false);
        const auto mouseBefore = mouseJson.loadFileAsString();
        const auto appBefore = appJson.loadFileAsString();

        // Reads: the first before the reset, then silent until the test lets the mouse answer.
        std::atomic<bool> silent{!c.answersFirstRead}, answersAgain{false};
        std::atomic<int> reads{0};
        auto seams = Seams();
        seams.readSettings = [&] (const SarvikMouseInfo&) -> std::optional<Bytes>
        {
            if (reads++ == 0)
                return silent ? std::nullopt : std::optional<Bytes> (held);
            if (!answersAgain)
                return std::nullopt;
            return c.afterSilence;
        };
        int factoryResets = 0;
        const auto key = SignalHub::GetInstance().AddMouseInfoListener (FactoryReset, [&] (const SarvikMouseInfo&)
                                                                        { ++factoryResets; });
        {
            MainSettingPage page (seams);
            page.setBounds (0, 0, 1716, 951);
            FakeBoxes (page);
            page.RestoreFactoryDefaults();
            WaitForAnswers();
            if (c.answersFirstRead)
            {
                for (int i = 0; i < 500 && messages.size() < 2; ++i)
                    qztest::UiDriver::pump (10);
                ASSERT_EQ (messages.size(), 2);
                EXPECT_EQ (messages[1], late);
                // Watched: the page waits and refuses what the reset would undo.
                for (int i = 0; i < 50 && reads < 3; ++i)
                    qztest::UiDriver::pump (MainSettingPage::kResetWatchMs / 10);
                EXPECT_GE (reads.load(), 3) << "read again until the mouse answers";
                EXPECT_TRUE (page.IsResetting());
                EXPECT_EQ (page.GetRestoreLabel().getText(), "Waiting for the mouse...");
                EXPECT_FALSE (page.GetLanguageBox().isEnabled());
                EXPECT_FALSE (page.GetAutoUpdateSwitch().isEnabled());
                EXPECT_FALSE (page.GetRestoreButton().IsActive());
                page.RestoreFactoryDefaults();
                EXPECT_EQ (messages.size(), 2) << "no second reset is asked for";
                if (c.goneMeanwhile)
                    mouse.present = false;
                answersAgain = true;
            }
            for (int i = 0; i < 500 && page.IsResetting(); ++i)
                qztest::UiDriver::pump (10);
            EXPECT_FALSE (page.IsResetting());
            EXPECT_EQ (page.GetAutoUpdateSwitch().getToggleState(), c.followed);
            EXPECT_TRUE (qztest::DispatchMessagesUntilIdle (MouseWork::GetInstance()));
        }
        SignalHub::GetInstance().RemoveListener (key);
        EXPECT_EQ (factoryResets, c.followed ? 1 : 0);
        if (c.told != nullptr)
        {
            EXPECT_EQ (messages[messages.size() - 1], c.told);
        }
        if (!c.followed)
        {
            EXPECT_EQ (mouseJson.loadFileAsString(), mouseBefore);
            EXPECT_EQ (appJson.loadFileAsString(), appBefore);
            EXPECT_EQ (resets, c.answersFirstRead ? juce::StringArray ("fake:mouse") : juce::StringArray())
                << "a mouse silent before the reset is not sent it";
            continue;
        }
        // As after a reset the mouse confirmed at once.
        EXPECT_EQ ((int) Read (mouseJson, "Language"), (int) defaults["Language"]);
        EXPECT_TRUE ((bool) Read (appJson, "AutoCheckNewVersion"));
        juce::StringArray deviceWork{"fake:mouse", "macros"};
        deviceWork.add ("lighting " + defaults["Mouse"]["CurrentEffect"].toString());
        EXPECT_EQ (resets, deviceWork);
        EXPECT_EQ (quits, (int) defaults["Language"] != 3 ? 1 : 0) << "the language follows";
    }
}

// While a firmware update owns the mouse, Restore and the language wait: Restore asks nothing
// and resets nothing; once the update has ended they take input again.
TEST_F (MainSettingPageTest, RestoreWaitsWhileTheFirmwareIsUpdated)
{
    MainSettingPage page (Seams());
    page.setBounds (0, 0, 1716, 951);
    FakeBoxes (page);
    auto flash = MouseGate::GetInstance().Take (MouseTask::Flash);
    ASSERT_NE (flash, nullptr);
    EXPECT_FALSE (page.GetRestoreButton().IsActive());
    EXPECT_FALSE (page.GetLanguageBox().isEnabled());
    page.OnShown(); // the page shown again keeps waiting
    EXPECT_FALSE (page.GetRestoreButton().IsActive());
    page.RestoreFactoryDefaults();
    qztest::UiDriver::pump (100); // a period: nothing may be asked in it
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("; ");
    EXPECT_FALSE (page.IsResetting());

    flash.reset();
    EXPECT_TRUE (qztest::DispatchMessagesUntil (
        [&] { return page.GetRestoreButton().IsActive() && page.GetLanguageBox().isEnabled(); }, 5000))
        << "no input taken after the update";
    // What waited for the mouse during the update has run.
    EXPECT_TRUE (qztest::DispatchMessagesUntilIdle (MouseWork::GetInstance()));
    EXPECT_TRUE (resets.isEmpty()) << "a reset reached the mouse after the update";
    EXPECT_TRUE (page.GetRestoreButton().IsActive());
    EXPECT_TRUE (page.GetLanguageBox().isEnabled());
    page.OnHidden();
}

// A factory reset whose app.json cannot be saved, into another language: the program's real
// boxes show the failure first, and the restart notice only once the failure was answered (the
// restart follows the notice, so a notice on top would quit before the failure is read).
TEST_F (MainSettingPageTest, AFailureIsReadBeforeTheRestartNotice)
{
    SetJson (mouseJson, "Language", 3);
    SetJson (appJson, "AutoCheckNewVersion", false);
    auto window = std::make_unique<juce::DocumentWindow> ("settings", juce::Colours::black, 0, true);
    MainSettingPage page (Seams());
    window->setContentNonOwned (&page, false);
    window->setBounds (0, 0, 1716, 951);
    window->setVisible (true);
    // app.json becomes a folder that is not empty: a save cannot replace it.
    ASSERT_TRUE (appJson.deleteFile());
    ASSERT_TRUE (appJson.getChildFile ("kept").create().wasOk());

    auto answer = [] (int expectedBoxes)
    {
        auto* box = dynamic_cast<zov::CustomAlertWindow*> (Boxes::Current());
        EXPECT_EQ (Boxes::Waiting(), expectedBoxes - 1);
        if (box == nullptr)
            return juce::String ("no box");
        const auto text = box->getName() + ": " + box->GetMessageText();
        const juce::Component::SafePointer<juce::Component> answered (box);
        box->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        // The box is gone, and what its answer handed to the message loop has run.
        EXPECT_TRUE (qztest::DispatchMessagesUntil (
            [&] { return answered == nullptr || Boxes::Current() != answered.getComponent(); }, 5000));
        EXPECT_TRUE (qztest::DispatchMessagesPostedSoFar());
        return text;
    };
    page.RestoreFactoryDefaults();
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([] { return Boxes::Current() != nullptr; }, 5000)) << "no question";
    EXPECT_TRUE (answer (1).endsWith ("Are you sure to restore factory defaults?"));
    WaitForReset (page);
    EXPECT_TRUE (answer (2).endsWith ("The setting could not be saved."));
    EXPECT_TRUE (relaunches.isEmpty()) << "no restart while a failure is unread";
    EXPECT_EQ (quits, 0);
    EXPECT_TRUE (answer (1).endsWith (kLanguageNotice));
    EXPECT_EQ (relaunches, juce::StringArray ("--launch-main-setting"));
    EXPECT_EQ (quits, 1);
    window->clearContentComponent();
    appJson.deleteRecursively();
}

// A save that fails leaves the control on what the file holds and tells the user; nothing that
// depends on the save (the restart into the new language) happens.
TEST_F (MainSettingPageTest, FailedSavesShowWhatTheFileHolds)
{
    // The full disk is a small tmpfs over the data folder, in a mount namespace of the test's own.
    std::string noNamespace;
    const auto where = qztest::OwnMountNamespace (noNamespace);
    if (where == qztest::MountNamespace::RanThere)
        return;
    const auto folder = GetCoreFolders().dataFolder;
    std::optional<qztest::FullDisk> disk;
    const auto aside = folder.getSiblingFile ("settings-aside");
    // Each file's place taken by a folder: the atomic replace cannot rename over it.
    const auto blockFiles = [&]
    {
        aside.createDirectory();
        for (auto* f : {&mouseJson, &appJson})
        {
            f->moveFileTo (aside.getChildFile (f->getFileName()));
            f->createDirectory();
            f->getChildFile ("inside").replaceWithText ("x"); // an empty one would be replaced
        }
    };
    const auto unblockFiles = [&]
    {
        for (auto* f : {&mouseJson, &appJson})
        {
            f->deleteRecursively();
            aside.getChildFile (f->getFileName()).moveFileTo (*f);
        }
    };
    const struct
    {
        const char* name;
        bool asUserOnly; // root writes into read-only folders
        std::function<void()> breakIt, mendIt;
    } failures[] = {
        {"read-only folder", true, [&] { folder.setReadOnly (true); }, [&] { folder.setReadOnly (false); }},
        {"a folder in the file's place", false, blockFiles, unblockFiles},
        {"full disk", false,
         [&]
         {
             disk.emplace (folder.getFullPathName().toStdString());
             ASSERT_TRUE (disk->Ok()) << disk->Why();
             disk->Fill();
         },
         [&] { disk->Free(); }},
    };
    for (const auto& f : failures)
    {
        SCOPED_TRACE (f.name);
        if (f.asUserOnly && ::geteuid() == 0)
            continue;
        if (f.name == std::string ("full disk") && where == qztest::MountNamespace::Unavailable)
        {
            std::printf ("[  SKIPPED ] full disk: %s\n", noNamespace.c_str());
            continue;
        }
        SetJson (mouseJson, "Language", 1);
        SetJson (appJson, "AutoCheckNewVersion", true);
        const auto appBefore = appJson.loadFileAsString();
        const auto mouseBefore = mouseJson.loadFileAsString();
        messages.clear();
        quits = 0;
        MainSettingPage page (Seams());
        page.setBounds (0, 0, 1716, 951);
        FakeBoxes (page);
        qztest::UiDriver driver (page);
        f.breakIt();

        driver.click (page.GetAutoUpdateSwitch());
        EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return !messages.isEmpty(); }, 5000));
        EXPECT_EQ (page.GetAutoUpdateSwitch().getToggleState(), sarvik::GetAppJson().GetAutoCheckNewVersion());
        EXPECT_EQ (page.GetAutoUpdateLabel().getText(), page.GetAutoUpdateText());
        page.GetLanguageBox().setSelectedId (3, juce::sendNotificationSync);
        EXPECT_EQ (page.GetLanguageBox().getSelectedId(),
                   MainSettingPage::GetEffectiveLanguageId (sarvik::GetMouseJson()->GetLanguage()));
        EXPECT_NE (page.GetLanguageBox().getSelectedId(), 3);

        f.mendIt();
        EXPECT_EQ (appJson.loadFileAsString(), appBefore);
        EXPECT_EQ (mouseJson.loadFileAsString(), mouseBefore);
        EXPECT_EQ (messages,
                   juce::StringArray ({"The setting could not be saved.", "The language could not be saved."}));
        EXPECT_EQ (quits, 0);
        EXPECT_TRUE (relaunches.isEmpty());
    }
}

TEST_F (MainSettingPageTest, LayoutFollowsTheRule)
{
    ControlSeams::SetLayoutNumberProvider (
        [] (const juce::String& section, const juce::String& key, int fallback)
        { return section == "MainSettings" ? (key == "RestoreButtonWidth" ? 140 : 250) : fallback; });
    MainSettingPage page (Seams());
    page.setBounds (0, 0, 1716, 951);
    juce::StringArray rows;
    for (auto* child : page.getChildren())
        rows.add (child == &page.GetLanguageBox() ? "box" : child->getBounds().toString());
    // The language box is at least 150 wide, wider where its longest name needs it.
    const auto box = page.GetLanguageBox().getBounds();
    EXPECT_EQ (box.withWidth (150).toString(), "37 112 150 36");
    EXPECT_GE (box.getWidth(), 150);
    EXPECT_EQ (rows.joinIntoString (" | "),
               "37 78 588 26 | box | 37 196 588 26 | 37 238 588 26 | 37 272 140 36 | 37 324 588 26 | "
               "37 358 54 24 | 37 582 588 26 | 37 616 588 26 | 37 650 588 26 | 37 430 588 26 | 37 464 588 26 | "
               "37 498 250 36");
    ControlSeams::SetLayoutNumberProvider ({});
}

// Opening the page checks for firmware where the device library has an updater, and only
// there: the button follows the offer, or stays off with a line saying why. Either way a connect
// shows the mouse's new version.
TEST_F (MainSettingPageTest, FirmwareButtonFollowsTheCheckOrSaysWhyThereIsNone)
{
    const struct
    {
        const char* name;
        bool updater;
    } rows[] = {{"with an updater", true}, {"without an updater", false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        qztest::TempDir served;
        qztest::TestHttpServer server (served.path());
        qztest::HttpRule manifest;
        manifest.hasBody = true;
        manifest.body = "{\"FWVersion\":\"0106\",\"BaseURL\":\"" + server.Url ("/fw") +
                        "\",\"FWFile\":\"K5.zip\",\"SHA256\":\"" + std::string (64, 'b') + "\"}";
        server.SetRule ("/mouse/sw.json", manifest);
        mouse.updater = row.updater;
        mouse.version = 105;
        auto seams = Seams();
        seams.firmwareManifestAddress = server.Url ("/mouse/sw.json");
        MainSettingPageContainer container (seams);
        auto& page = container.page;
        // Read on the device thread.
        for (int i = 0; i < 200 && page.GetFirmwareVersionLabel().getText() != "0105"; ++i)
            qztest::UiDriver::pump (20);
        EXPECT_EQ (page.GetFirmwareVersionLabel().getText(), "0105");
        EXPECT_FALSE (page.GetFirmwareButton().IsActive());
        EXPECT_EQ (page.GetFirmwareNote().isVisible(), !row.updater);
        if (!row.updater)
        {
            EXPECT_EQ (page.GetFirmwareNote().getText(), "Firmware updates are not available on this system.");
            EXPECT_FALSE (page.GetFirmwareNote().getBounds().intersects (page.GetFirmwareButton().getBounds()));
        }

        container.setVisible (false);
        container.setVisible (true);
        for (int i = 0; i < 150 && !page.GetFirmwareButton().IsActive(); ++i)
            qztest::UiDriver::pump (20);
        qztest::UiDriver::pump (row.updater ? 0 : 1500); // time for a check that must not come
        EXPECT_EQ (page.GetFirmwareButton().IsActive(), row.updater);
        EXPECT_EQ (server.RequestCount ("/mouse/sw.json"), row.updater ? 1 : 0);
        EXPECT_EQ (page.GetOffer().version, row.updater ? "0106" : "");
        if (!row.updater)
        {
            page.UpgradeFirmware();
            EXPECT_FALSE (page.GetUpgrader().IsBusy());
        }

        mouse.version = 107;
        SignalHub::GetInstance().EmitMouseInfo (MouseConnect, {});
        for (int i = 0; i < 200 && page.GetFirmwareVersionLabel().getText() != "0107"; ++i)
            qztest::UiDriver::pump (20);
        EXPECT_EQ (page.GetFirmwareVersionLabel().getText(), "0107");
    }
}

// A mouse that becomes known has its version read at once, whatever the page showed before (no
// mouse yet, or another mouse): the page shows it as soon as the read is back.
TEST_F (MainSettingPageTest, AMouseThatBecomesKnownHasItsVersionShownAtOnce)
{
    mouse.version = 105;
    MainSettingPageContainer container (Seams());
    auto& page = container.page;
    ASSERT_TRUE (qztest::DispatchMessagesUntilIdle (zov::MouseWork::GetInstance()));
    EXPECT_EQ (page.GetFirmwareVersionLabel().getText(), "0105");

    mouse.version = 987;
    SignalHub::GetInstance().EmitMouseInfo (MouseConnect, {});
    ASSERT_TRUE (qztest::DispatchMessagesUntilIdle (zov::MouseWork::GetInstance()));
    EXPECT_EQ (page.GetFirmwareVersionLabel().getText(), "0987");
}

TEST_F (MainSettingPageTest, ScreenshotsInThreeLanguages)
{
    const auto out = juce::File (qztest::OutputFolder ("tests"));
    for (auto locale : {"en", "zh-cn", "ru"})
    {
        const auto program = GetCoreFolders().programFolder;
        sarvik::LoadTranslationsFromFile (program.getChildFile ("tr").getChildFile (juce::String (locale) + ".txt"));
        auto layout = std::make_shared<sarvik::SarvikAssetManager> (
            nullptr, program.getChildFile ("mui").getChildFile (juce::String (locale) + ".json"));
        ControlSeams::SetLayoutNumberProvider (
            [layout] (const juce::String& section, const juce::String& key, int fallback)
            { return (int) layout->GetLayoutNumber (section.toRawUTF8(), key.toRawUTF8(), (float) fallback); });
        MainSettingPageContainer container (Seams());
        container.setBounds (0, 0, 1920, 1080);
        // Every language's name fits its box, clear of the arrow (26 from the right).
        auto& box = container.page.GetLanguageBox();
        for (int i = 0; i < box.getNumItems(); ++i)
        {
            box.setSelectedItemIndex (i, juce::dontSendNotification);
            for (auto* child : box.getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                {
                    const auto room = label->getBorderSize().subtractedFrom (label->getLocalBounds());
                    EXPECT_LE (label->getFont().getStringWidthFloat (box.getItemText (i)), (float) room.getWidth())
                        << locale << " " << box.getItemText (i);
                    EXPECT_LE (label->getRight(), box.getWidth() - 26) << locale;
                }
        }
        box.setSelectedId (MainSettingPage::GetEffectiveLanguageId (0), juce::dontSendNotification);
        qztest::UiDriver driver (container);
        // The mouse's version, read on the device worker, is shown.
        EXPECT_TRUE (qztest::DispatchMessagesUntilIdle (MouseWork::GetInstance()));
        const auto image = driver.snapshot();
        juce::FileOutputStream stream (out.getChildFile ("main_settings_" + juce::String (locale) + ".png"));
        stream.setPosition (0);
        stream.truncate();
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }
    ControlSeams::SetLayoutNumberProvider ({});
}

// A firmware update takes the mouse while the reset's question is open: the answer is not
// dropped without a word, and nothing reaches the mouse.
TEST_F (MainSettingPageTest, AResetAnsweredAfterAnUpdateTookTheMouseIsTold)
{
    MainSettingPage page (Seams());
    page.setBounds (0, 0, 1716, 951);
    FakeBoxes (page);
    Prompter::Answer answer;
    page.prompter.Confirm = [&] (const juce::String&, const juce::String&, Prompter::Answer a)
    { answer = std::move (a); };
    page.RestoreFactoryDefaults();
    ASSERT_TRUE (answer != nullptr);
    auto flash = MouseGate::GetInstance().Take (MouseTask::Flash);
    ASSERT_NE (flash, nullptr);
    answer (true);
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return !messages.isEmpty(); }, 5000)) << "nothing told";
    EXPECT_EQ (messages,
               juce::StringArray (
                   "The mouse was not reset: its firmware is being updated. Try again once the update has ended."));
    EXPECT_TRUE (resets.isEmpty());
    EXPECT_FALSE (page.IsResetting());
    flash.reset();
}

// The firmware flow on a scripted mouse and updater against the loopback server: success needs
// the end of the flash and the new version read back; every other ending is "Upgrade failure",
// and the image stays on disk for as long as the updater may read it.
#include "BuildFolders.h"
#include "CoreTestEnvironment.h"
#include "FakeFirmwareMouse.h"
#include "LogCapture.h"
#include "MessagePump.h"
#include "TestHttpServer.h"
#include "UiDriver.h"
#include "ZipFixture.h"
#include <MainSettings/FWUpgradeProgressWindow.h>
#include <MainSettings/FirmwareUpgrader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <future>
#include <mutex>

using namespace zov;

namespace
{
// The check downloads, which no message thread may do: it runs on a thread of its own, as the
// program's worker runs it.
zov::FirmwareOffer CheckOffTheMessageThread (const zov::FirmwareDevice& device, const juce::String& address)
{
    // The lambda captures `device` and `address` by reference; this is sound only because `get()`
    // blocks until the thread has returned, before either reference can go out of scope.
    return std::async (std::launch::async, [&] { return zov::IsNewFirmwareAvailable (device, address); }).get();
}
} // namespace

namespace
{
// The exact success box text. The version in it has to match the "0106" that `ServePackage` puts
// in the manifest.
const char* const kSuccessBox = "The mouse firmware has been upgraded to 0106.";

// `served` is the folder the loopback server serves from. `runtime` is the temp root the upgrader
// unpacks into, and `RuntimeEmpty` checks it after each flow.
class FirmwareFlowTest : public ::testing::Test
{
protected:
    // The default package holds one image at the zip's root. Tests that need a different package
    // call `ServePackage` again, which replaces both the zip file and the manifest rule.
    void SetUp() override
    {
        settingstest::GetCoreFolders();
        ASSERT_TRUE (server.IsRunning());
        ServePackage (mstest::MakeZip ({{"K5_0106.sfw", "firmware image"}}));
    }

    // The manifest's SHA256 is computed from the same bytes that are served, so the digest always
    // matches. A package can therefore fail only through its contents. `FWFile` starts with a
    // slash, and `JoinFirmwareUrl` keeps one slash between it and `BaseURL`.
    void ServePackage (const std::string& zip)
    {
        const juce::File fw = juce::File (served.path()).getChildFile ("fw");
        fw.createDirectory();
        fw.getChildFile ("K5_0106.zip").replaceWithData (zip.data(), zip.size());
        qztest::HttpRule manifest;
        manifest.hasBody = true;
        manifest.body = "{\"FWVersion\":\"0106\",\"BaseURL\":\"" + server.Url ("/fw") +
                        "\",\"FWFile\":\"/K5_0106.zip\",\"SHA256\":\"" + mstest::Sha256Hex (zip) + "\"}";
        server.SetRule ("/mouse/sw.json", manifest);
    }

    // The defaults are the page's state before any flow. A failure case then expects `label` to
    // still be "0105" and `buttonActive` to still be true.
    struct Outcome
    {
        juce::StringArray questions, messages;
        juce::String label = "0105";
        bool buttonActive = true;
    };

    // A flow on the fake mouse with short bounds, answering its questions from a list (missing
    // answers are Cancel), and noting every box and what reached the page.
    struct Flow
    {
        // `upgrader` is declared after `prompter` and `owner`, so both exist by the time it is
        // constructed with `prompter`. Moving that member above them would hand it an
        // unconstructed prompter.
        Flow (FirmwareFlowTest& test, mstest::FakeFirmwareMouse& mouse, std::deque<bool> answersToGive)
            : answers (std::move (answersToGive))
            , upgrader (mouse.Device(), prompter)
        {
            // Each question takes the next scripted answer, and an empty list answers false
            // (Cancel). The answer is delivered through `AnswerLater`, so it arrives on a later
            // turn of the loop. For example, with {true, false}, the first question gets OK, the
            // second gets Cancel, and any third also gets Cancel.
            prompter.Confirm = [this] (const juce::String&, const juce::String& text, Prompter::Answer answered)
            {
                outcome.questions.add (text);
                if (onQuestion)
                    onQuestion();
                bool answer = false;
                if (!answers.empty())
                {
                    answer = answers.front();
                    answers.pop_front();
                }
                qztest::AnswerLater (std::move (answered), answer);
            };
            prompter.Message = [this] (const juce::String&, const juce::String& text)
            {
                outcome.messages.add (text);
                if (onMessage)
                    onMessage();
            };
            // These short bounds make failing flows end within the `Run` timeout. With
            // `verifyTimeoutMs` 400 and `verifyPollMs` 50, the version is polled about eight times
            // after the flash.
            upgrader.manifestAddress = test.server.Url ("/mouse/sw.json");
            upgrader.tempRoot = juce::File (test.runtime.path());
            upgrader.fillStepMs = 1;
            upgrader.verifyTimeoutMs = 400;
            upgrader.verifyPollMs = 50;
            upgrader.updaterPollMs = 10;
            upgrader.silenceMs = 2000;
            upgrader.limits.stallMs = 500;
            // These callbacks stand in for the page's button and label. They write into `outcome`,
            // which the tests inspect afterwards.
            upgrader.setButtonActive = [this] (bool active) { outcome.buttonActive = active; };
            upgrader.setVersionLabel = [this] (const juce::String& text) { outcome.label = text; };
            // The check runs once, here, on its own thread. A test's `Run` or `UpgradeFirmware`
            // then starts the flow with this offer.
            offer = CheckOffTheMessageThread (mouse.Device(), upgrader.manifestAddress);
            EXPECT_TRUE (offer.newer);
        }

        // Starts the flow and runs the message loop until it has ended, its boxes included.
        void Run (int timeoutMs = 30000)
        {
            // The `done` predicate never returns true, so `Run` returns only after 200 ms of
            // idleness or on the timeout.
            upgrader.UpgradeFirmware (offer);
            Pump ([this] { return false; }, timeoutMs);
        }

        // Runs the message loop until `done` or until the flow has been idle for a while (a quiet
        // period: an answer to a box comes on a later turn of the loop, between busy spells).
        void Pump (std::function<bool()> done, int timeoutMs = 30000)
        {
            // `quietMs` goes back to zero on every busy turn, so the loop ends only after 20 idle
            // turns in a row of 10 ms each. A box answered between busy spells therefore does not
            // end the pump early. `done` is checked before busyness, so a satisfied predicate
            // returns at once.
            int quietMs = 0;
            for (int waited = 0; waited < timeoutMs && quietMs < 200; waited += 10)
            {
                qztest::UiDriver::pump (10);
                if (done())
                    return;
                quietMs = upgrader.IsBusy() ? 0 : quietMs + 10;
            }
        }

        juce::Component owner;
        Prompter prompter{owner};
        std::deque<bool> answers;
        Outcome outcome;
        std::function<void()> onQuestion, onMessage;
        FirmwareOffer offer;
        FirmwareUpgrader upgrader;
    };

    // Only the top level is listed, but any file or folder there counts as left behind.
    bool RuntimeEmpty() const
    {
        return juce::File (runtime.path()).findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty();
    }

    // `served` is declared before `server`, so its folder exists when the server is constructed
    // with its path.
    qztest::TempDir served, runtime;
    qztest::TestHttpServer server{served.path()};
};
} // namespace

// Entries such as "6:50" pair a stage with a value, as the case names show. "sleep", "reread",
// "version" and "gone" are script steps of the fake mouse.
TEST_F (FirmwareFlowTest, ScriptTable)
{
    const juce::String confirm = "Do you want to upgrade mouse firmware to 0106?";
    const struct Case
    {
        const char* name;
        std::vector<std::string> script;
        bool success;
    } cases[] = {
        {"flash and restart", {"6:50", "6:100", "8:100", "9:100", "version:106", "10:100"}, true},
        {"stage 6 at 100, then the updater reads the image again",
         {"6:100", "sleep:300", "reread", "8:100", "9:100", "version:106", "10:100"},
         true},
        {"failure report with an error code as value", {"6:40", "11:500"}, false},
        {"end of flash but the old version", {"6:100", "8:100", "9:100", "10:100"}, false},
        {"mouse gone after the end of flash", {"6:100", "8:100", "10:100", "gone"}, false},
        {"stage outside the protocol", {"6:10", "12:0", "version:106"}, false},
        {"value outside 0 to 100", {"6:150", "version:106", "10:100"}, false},
        {"updater falls silent", {"6:10"}, false},
    };
    for (const auto& c : cases)
    {
        // Each case gets a new mouse, log capture and `Flow`, so no state carries over between
        // cases.
        SCOPED_TRACE (c.name);
        mstest::FakeFirmwareMouse mouse (c.script);
        qztest::LogCapture log;
        // {true} accepts the single confirmation. Every case therefore reaches the updater, which
        // is why `updateCalls` is expected to be 1.
        Flow flow (*this, mouse, {true});
        flow.Run();
        const auto& outcome = flow.outcome;
        EXPECT_EQ (flow.upgrader.GetState(), FirmwareUpgrader::State::Idle);
        EXPECT_EQ (mouse.updateCalls.load(), 1);
        EXPECT_EQ (outcome.questions[0], confirm);
        if (c.success)
        {
            EXPECT_EQ (outcome.label, "0106");
            EXPECT_EQ (outcome.messages, juce::StringArray (kSuccessBox)) << "success names the version";
            EXPECT_FALSE (log.Contains ("Upgrading firmware failed!"));
        }
        else
        {
            EXPECT_EQ (outcome.label, "0105");
            EXPECT_EQ (outcome.messages, juce::StringArray ("Upgrade failure"));
            // The failure line may be logged after the box appears, so `WaitFor` keeps the loop
            // turning while it waits for it.
            EXPECT_TRUE (log.WaitFor ("Upgrading firmware failed!", [] { qztest::UiDriver::pump (10); })) << log.All();
            EXPECT_TRUE (outcome.buttonActive);
            EXPECT_EQ (outcome.questions.size(), 1) << "another try waits for the button: no second offer unasked";
        }
        // This is checked on success and failure alike. It relies on the flow having ended, which
        // `Run` guarantees by pumping until idle.
        EXPECT_TRUE (RuntimeEmpty()) << "the image and package are removed afterwards";
    }
    // The "reread" step only notes whether the image was on disk when the fake updater read it
    // again. This run asserts that flag directly.
    mstest::FakeFirmwareMouse reread ({"6:100", "sleep:200", "reread", "version:106", "10:100"});
    Flow flow (*this, reread, {true});
    flow.Run();
    EXPECT_TRUE (reread.imageSeenAtReread.load()) << "the image stays while the updater runs";
}

// The flash owns the mouse from its start until the version was read again: its reads and the
// updater's start run on the mouse's worker, a page job posted during the flash runs only once
// the flow is idle, and the pages' clients report busy meanwhile.
TEST_F (FirmwareFlowTest, TheFlashOwnsTheMouseAndPageJobsRunAfterIt)
{
    // "sleep:300" keeps the flash running long enough for the pump predicate to post a page job
    // while the state is `Flashing`.
    mstest::FakeFirmwareMouse mouse ({"6:50", "sleep:300", "6:100", "8:100", "9:100", "version:106", "10:100"});
    Flow flow (*this, mouse, {true});
    std::mutex lock;
    std::vector<std::string> events;
    // `note` is called from the mouse worker and from the page job, so the vector is guarded by
    // `lock`.
    auto note = [&] (std::string what)
    {
        std::lock_guard<std::mutex> guard (lock);
        events.push_back (std::move (what));
    };
    mouse.onRead = [&] { note (MouseWork::GetInstance().IsWorkerThread() ? "read on worker" : "read elsewhere"); };
    MouseWorkClient page;
    bool pagePosted = false;
    flow.upgrader.UpgradeFirmware (flow.offer);
    flow.Pump (
        [&]
        {
            // The job is posted once, only after the updater has been called during `Flashing`. At
            // that moment the upgrader must own the mouse and the page client must report busy.
            if (!pagePosted && flow.upgrader.GetState() == FirmwareUpgrader::State::Flashing && mouse.updateCalls > 0)
            {
                EXPECT_TRUE (flow.upgrader.OwnsMouse());
                EXPECT_TRUE (page.IsBusy()) << "the page's controls wait during the flash";
                pagePosted = page.Run (
                    [&]
                    { note (MouseGate::GetInstance().IsFree() ? "page job, mouse free" : "page job, mouse taken"); },
                    [] {});
            }
            return false;
        });
    // `WaitUntilIdle` makes sure the posted page job has run before its event is read.
    ASSERT_TRUE (pagePosted);
    ASSERT_TRUE (MouseWork::GetInstance().WaitUntilIdle (5000));
    EXPECT_EQ (flow.outcome.messages, juce::StringArray (kSuccessBox));
    EXPECT_FALSE (flow.upgrader.OwnsMouse());
    EXPECT_TRUE (MouseGate::GetInstance().IsFree());
    std::lock_guard<std::mutex> guard (lock);
    // The events come from the cable check read, the version read after the flash, and the page
    // job. A page job that ran while the mouse was still owned would show up as "mouse taken".
    ASSERT_GE (events.size(), 3u) << "the cable check, the version read after the flash, the page job";
    EXPECT_EQ (events.back(), "page job, mouse free") << "the page job ran during the flash";
    EXPECT_EQ (std::count (events.begin(), events.end(), "read elsewhere"), 0) << "a read beside the worker";
}

TEST_F (FirmwareFlowTest, BadPackagesNeverReachTheUpdater)
{
    // The four packages cover no image, an image in a sub-folder, two images, and a path climbing
    // out of the folder. Each must be refused before the updater starts.
    const std::string packages[] = {
        mstest::MakeZip ({{"readme.txt", "no image"}}),
        mstest::MakeZip ({{"bin/K5_0106.sfw", "image in a sub-folder"}}),
        mstest::MakeZip ({{"a.sfw", "1"}, {"b.sfw", "2"}}),
        mstest::MakeZip ({{"../K5_0106.sfw", "escape"}}),
    };
    for (const auto& zip : packages)
    {
        ServePackage (zip);
        // This script would succeed if the updater were reached, so an `updateCalls` of zero shows
        // the package was stopped first.
        mstest::FakeFirmwareMouse mouse ({"10:100", "version:106"});
        qztest::LogCapture log;
        Flow flow (*this, mouse, {true});
        flow.Run();
        EXPECT_EQ (mouse.updateCalls.load(), 0);
        EXPECT_EQ (flow.outcome.messages, juce::StringArray ("Upgrade failure"));
        EXPECT_TRUE (log.WaitFor ("Cannot find firmware bin in the zip file: ", [] { qztest::UiDriver::pump (10); }))
            << log.All();
    }
}

TEST_F (FirmwareFlowTest, ReceiverAsksForTheCableAndCancelDownloadsNothing)
{
    mstest::FakeFirmwareMouse mouse ({"10:100", "version:106"});
    // A mouse of type 1 makes the flow ask for the cable first. Answering Cancel must end the flow
    // before the package is requested, so the download count stays as it was.
    mouse.type = 1;
    const auto before = server.RequestCount ("/fw/K5_0106.zip");
    Flow flow (*this, mouse, {false});
    flow.Run();
    EXPECT_EQ (flow.outcome.questions, juce::StringArray ("To continue, please connect the mouse to USB port."));
    EXPECT_EQ (server.RequestCount ("/fw/K5_0106.zip"), before);
    EXPECT_EQ (mouse.updateCalls.load(), 0);

    // Plugged in before OK: the flow goes on to the confirmation.
    mstest::FakeFirmwareMouse plugged ({"10:100", "version:106"});
    plugged.type = 1;
    // During the cable question the mouse becomes type 0. OK is then answered and the flow reads
    // it again and asks the confirmation, which is answered Cancel.
    Flow second (*this, plugged, {true, false});
    second.onQuestion = [&] { plugged.type = 0; };
    second.Run();
    EXPECT_EQ (second.outcome.questions, juce::StringArray ({"To continue, please connect the mouse to USB port.",
                                                             "Do you want to upgrade mouse firmware to 0106?"}));
}

// The cable check waits for a mouse that stopped answering on the device worker: the window goes
// on, the button is inactive and a second request is refused; once the mouse answers, the flow
// goes on by the connection it has then.
TEST_F (FirmwareFlowTest, ACableCheckOnAStalledMouseLeavesTheWindowAlive)
{
    mstest::FakeFirmwareMouse mouse ({"10:100", "version:106"});
    mouse.type = 1;
    Flow flow (*this, mouse, {false});
    // `onRead` blocks the device worker on the shared future for up to 10 s. This stands in for a
    // mouse that has stopped answering.
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    std::atomic<int> reads{0};
    mouse.onRead = [opened, &reads]
    {
        ++reads;
        opened.wait_for (std::chrono::seconds (10));
    };
    flow.upgrader.UpgradeFirmware (flow.offer);
    // The loop waits up to about 5 s for the cable check to reach the mouse.
    for (int i = 0; i < 500 && reads == 0; ++i)
        qztest::UiDriver::pump (10);
    ASSERT_EQ (reads.load(), 1) << "the flow read nothing";

    auto answered = std::make_shared<std::atomic<bool>> (false);
    // A posted call only runs if the message loop keeps turning while the worker is blocked.
    juce::MessageManager::callAsync ([answered] { *answered = true; });
    for (int i = 0; i < 50 && !*answered; ++i)
        qztest::UiDriver::pump (10);
    EXPECT_TRUE (*answered) << "the window cannot repaint";
    EXPECT_TRUE (flow.upgrader.IsBusy());
    EXPECT_FALSE (flow.outcome.buttonActive) << "no second request while the mouse is read";
    // The flow is busy, so a second request must ask nothing and read nothing. `reads` stays at 1.
    flow.upgrader.UpgradeFirmware (flow.offer);
    EXPECT_TRUE (flow.outcome.questions.isEmpty());

    // The type changes before the read is released, so the flow goes on by the new connection and
    // asks the confirmation. {false} then cancels it.
    mouse.type = 0; // plugged in meanwhile
    gate.set_value();
    flow.Pump ([] { return false; });
    EXPECT_EQ (reads.load(), 1) << "the refused request read nothing";
    EXPECT_EQ (flow.outcome.questions, juce::StringArray ("Do you want to upgrade mouse firmware to 0106?"));
    EXPECT_TRUE (flow.outcome.buttonActive);
    EXPECT_EQ (mouse.updateCalls.load(), 0);
}

// Without an updater on the system the flow offers nothing and fetches nothing.
TEST_F (FirmwareFlowTest, WithoutAnUpdaterNothingIsOfferedOrFetched)
{
    mstest::FakeFirmwareMouse mouse ({"6:100", "version:106", "10:100"});
    // With no updater, the flow must stop before any question or download, and must leave
    // `runtime` untouched.
    mouse.updater = false;
    Flow flow (*this, mouse, {true});
    const int before = server.RequestCount ("/fw/K5_0106.zip");
    flow.Run();
    EXPECT_TRUE (flow.outcome.questions.isEmpty());
    EXPECT_EQ (flow.outcome.messages, juce::StringArray ("Firmware updates are not available on this system."));
    EXPECT_EQ (mouse.updateCalls.load(), 0);
    EXPECT_EQ (server.RequestCount ("/fw/K5_0106.zip"), before);
    EXPECT_TRUE (RuntimeEmpty());
}

TEST_F (FirmwareFlowTest, CheckTable)
{
    mstest::FakeFirmwareMouse mouse;
    const auto address = server.Url ("/mouse/sw.json");
    // Sixty-four hex characters give the shape of a SHA-256 digest.
    const auto digest = std::string (64, 'a');
    const auto base = server.Url ("/fw");
    const struct
    {
        std::string manifest;
        bool newer;
    } cases[] = {
        {"{\"FWVersion\":\"0106\",\"BaseURL\":\"" + base + "\",\"FWFile\":\"x.zip\",\"SHA256\":\"" + digest + "\"}",
         true},
        {"{\"FWVersion\":106,\"BaseURL\":\"" + base + "\",\"FWFile\":\"x.zip\",\"SHA256\":\"" + digest + "\"}", true},
        {"{\"FWVersion\":\"0105\",\"BaseURL\":\"" + base + "\",\"FWFile\":\"x.zip\",\"SHA256\":\"" + digest + "\"}",
         false},
        {"{\"FWVersion\":\"1234567890\",\"BaseURL\":\"" + base + "\",\"FWFile\":\"x.zip\",\"SHA256\":\"" + digest +
             "\"}",
         false},
        {"{\"FWVersion\":\"0106\",\"BaseURL\":\"" + base + "\",\"FWFile\":\"x.zip\"}", false},
        {"{\"FWVersion\":\"0106\",\"BaseURL\":\"http://example.com/fw\",\"FWFile\":\"x.zip\",\"SHA256\":\"" + digest +
             "\"}",
         false},
        {"{\"FWVersion\":1e300,\"BaseURL\":\"" + base + "\",\"FWFile\":\"x.zip\",\"SHA256\":\"" + digest + "\"}",
         false},
        {"{\"BaseURL\":\"" + base + "\"}", false},
        {"not json", false},
        {"\"0106\"", false},
    };
    // Each case replaces the manifest rule and runs a fresh check. The accepted cases are the
    // string "0106" and the number 106; a lower version, an oversized or non-integral version, a
    // missing digest, a foreign base URL, a missing version and non-object JSON are all refused.
    for (const auto& c : cases)
    {
        qztest::HttpRule rule;
        rule.hasBody = true;
        rule.body = c.manifest;
        server.SetRule ("/mouse/sw.json", rule);
        EXPECT_EQ (CheckOffTheMessageThread (mouse.Device(), address).newer, c.newer) << c.manifest;
    }

    // An unreadable mouse makes no request.
    mouse.present = false;
    // With the mouse absent, no manifest request may be made.
    const auto before = server.RequestCount ("/mouse/sw.json");
    EXPECT_FALSE (CheckOffTheMessageThread (mouse.Device(), address).newer);
    EXPECT_EQ (server.RequestCount ("/mouse/sw.json"), before);

    // Joining yields exactly one slash, whether the base ends with one, the file starts with one,
    // both, or neither.
    EXPECT_EQ (JoinFirmwareUrl ("https://h/fw", "/K5.zip"), "https://h/fw/K5.zip");
    EXPECT_EQ (JoinFirmwareUrl ("https://h/fw/", "K5.zip"), "https://h/fw/K5.zip");
    EXPECT_EQ (JoinFirmwareUrl ("https://h/fw/", "/K5.zip"), "https://h/fw/K5.zip");
    EXPECT_EQ (JoinFirmwareUrl ("https://h/fw", "K5.zip"), "https://h/fw/K5.zip");
    // Numbers are padded to four digits, and longer numbers are kept whole. So 105 becomes "0105"
    // and 12345 stays "12345".
    EXPECT_EQ (FormatFirmwareVersion (105), "0105");
    EXPECT_EQ (FormatFirmwareVersion (12345), "12345");
}

TEST_F (FirmwareFlowTest, ProgressWindowShowsItsBarInTheProgramsColours)
{
    FWUpgradeProgressWindow window (nullptr);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    window.SetStatus ("Checking the mouse's firmware...");
    const auto out = juce::File (qztest::OutputFolder ("tests"));
    for (double value : {0.45, 0.98})
    {
        window.SetProgress (value);
        // The bar's middle row: filled up to the value, the track after it.
        const juce::Component* bar = nullptr;
        // The last `ProgressBar` among the window's children is the one that gets probed.
        for (auto* child : window.getChildren())
            if (dynamic_cast<juce::ProgressBar*> (child) != nullptr)
                bar = child;
        ASSERT_NE (bar, nullptr);
        const int y = bar->getY() + 3; // above the percentage text
        // The probes sit 3% of the width on either side of the value. For a width of 400 at 0.45,
        // fill is probed at x+168 and track at x+192. At 0.98 the track probe is capped at 0.995,
        // which is why the track is checked only below 0.95.
        const int filledX = bar->getX() + juce::roundToInt (bar->getWidth() * (value - 0.03));
        const int trackX = bar->getX() + juce::roundToInt (bar->getWidth() * juce::jmin (0.995, value + 0.03));
        // The bar moves to a new value smoothly: until it is at rest, two looks alike 50 ms apart
        // (longer than a step of its animation).
        juce::Image image;
        // The bar is taken to be at rest when two snapshots 50 ms apart match pixel for pixel.
        // This is retried for up to 10 s.
        EXPECT_TRUE (qztest::DispatchMessagesUntil (
            [&]
            {
                const auto before = window.createComponentSnapshot (window.getLocalBounds());
                qztest::DispatchMessagesFor (50);
                image = window.createComponentSnapshot (window.getLocalBounds());
                for (int py = 0; py < image.getHeight(); ++py)
                    for (int px = 0; px < image.getWidth(); ++px)
                        if (image.getPixelAt (px, py) != before.getPixelAt (px, py))
                            return false;
                return true;
            },
            10000))
            << "the bar still moves at " << value;
        EXPECT_EQ (image.getPixelAt (filledX, y), FWUpgradeProgressWindow::kBarFill) << value;
        if (value < 0.95)
        {
            EXPECT_EQ (image.getPixelAt (trackX, y), FWUpgradeProgressWindow::kBarTrack) << value;
        }
        const auto file =
            out.getChildFile ("fw_progress_window_" + juce::String (juce::roundToInt (value * 100)) + ".png");
        // JUCE's `FileOutputStream` writes at the end of an existing file, so the old screenshot
        // is deleted first.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }
}

TEST_F (FirmwareFlowTest, SilenceTellsTheFailureButKeepsTheImageUntilTheUpdaterReturns)
{
    // Silent far longer than the bound, then it reads its image and reports late.
    mstest::FakeFirmwareMouse mouse ({"6:10", "sleep:1200", "reread", "10:100"});
    qztest::LogCapture log;
    Flow flow (*this, mouse, {true});
    flow.upgrader.silenceMs = 300;
    bool updaterRanAtTheBox = false, imageThereAtTheBox = false;
    // At the moment the box appears, this records whether the updater was still running and
    // whether files were still in `runtime`.
    flow.onMessage = [&]
    {
        updaterRanAtTheBox = mouse.playing.load();
        imageThereAtTheBox = !RuntimeEmpty();
    };
    flow.Run();
    EXPECT_EQ (flow.outcome.messages, juce::StringArray ("Upgrade failure"));
    EXPECT_TRUE (updaterRanAtTheBox) << "the failure is told at the bound, not when the updater returns";
    EXPECT_TRUE (imageThereAtTheBox);
    EXPECT_TRUE (log.WaitFor ("reported nothing for 300 ms", [] { qztest::UiDriver::pump (10); })) << log.All();
    EXPECT_TRUE (mouse.imageSeenAtReread.load()) << "the image stays until the updater returned";
    // A single failure line shows that the late report from the updater did not trigger a second
    // failure.
    EXPECT_EQ (log.Count ("Upgrading firmware failed!"), 1) << "the late report changes nothing";
    EXPECT_EQ (flow.outcome.label, "0105");
    EXPECT_TRUE (flow.outcome.buttonActive) << "offered again once the updater returned";
    EXPECT_TRUE (RuntimeEmpty());
}

// A request to end the program at each stage of the flow: it is held only while the worker, and
// with it the updater, still runs; then the program is let go exactly once, with the files gone,
// the updater returned, and no box after the request.
TEST_F (FirmwareFlowTest, QuitAtEachStage)
{
    using State = FirmwareUpgrader::State;
    // The stall rule keeps the package download unfinished, so the quit request lands during the
    // download stage.
    qztest::HttpRule stall;
    stall.stallAfter = 10;
    const struct Case
    {
        const char* name;
        std::vector<std::string> script;
        bool stallDownload;
        // `moment` is checked both while pumping and again just before the request. `held` is
        // whether `DeferQuit` should hold the end at that stage.
        std::function<bool (Flow&, mstest::FakeFirmwareMouse&)> moment; // when to ask for the end
        bool held;
    } cases[] = {
        {"download", {"10:100"}, true, [] (Flow&, auto&) { return true; }, true},
        {"flash",
         {"6:10", "sleep:500", "6:100", "8:100", "9:100", "version:106", "10:100"},
         false,
         [] (Flow&, auto& mouse) { return mouse.playing.load(); },
         true},
        {"bar filling, updater still returning",
         {"6:100", "10:100", "sleep:600"},
         false,
         [] (Flow& flow, auto&) { return flow.upgrader.GetState() == State::Filling; },
         true},
        {"version read again",
         {"6:100", "10:100"},
         false,
         [] (Flow& flow, auto&)
         { return flow.upgrader.GetState() == State::Checking && !flow.upgrader.WorkerRunning(); },
         false},
        {"failure told, updater silent",
         {"6:10", "sleep:800"},
         false,
         [] (Flow& flow, auto&) { return flow.upgrader.GetState() == State::Lingering; },
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.stallDownload)
            server.SetRule ("/fw/K5_0106.zip", stall);
        mstest::FakeFirmwareMouse mouse (c.script);
        Flow flow (*this, mouse, {true});
        // A slower fill step keeps the flow in `Filling` long enough. A 300 ms silence bound lets
        // the silent case reach `Lingering`.
        flow.upgrader.fillStepMs = 20;
        flow.upgrader.silenceMs = 300;
        flow.upgrader.verifyTimeoutMs = 3000;
        int quits = 0;
        // Both flags start true, so a quit that never runs fails the checks.
        bool updaterRanAtQuit = true, filesAtQuit = true;
        auto quit = [&]
        {
            ++quits;
            updaterRanAtQuit = mouse.playing.load();
            filesAtQuit = !RuntimeEmpty();
        };
        const auto downloads = server.RequestCount ("/fw/K5_0106.zip");
        flow.upgrader.UpgradeFirmware (flow.offer);
        if (c.stallDownload)
            flow.Pump ([&] { return server.RequestCount ("/fw/K5_0106.zip") > downloads; }, 10000);
        else
            flow.Pump ([&] { return c.moment (flow, mouse); }, 10000);
        // The box count is taken before the request, so any box shown after it is caught at the
        // end of the case.
        const int boxesBefore = flow.outcome.messages.size();
        ASSERT_TRUE (c.moment (flow, mouse)) << "the stage was not reached";
        // `DeferQuit` returns whether the end is held. Only a held end calls `quit` later.
        const bool held = flow.upgrader.DeferQuit (quit);
        EXPECT_EQ (held, c.held);
        if (held)
        {
            // A second request is held as well, yet `quits` must still reach exactly 1.
            EXPECT_TRUE (flow.upgrader.DeferQuit (quit)) << "a second request is held the same way";
            EXPECT_EQ (flow.upgrader.GetWindow()->GetStatus(),
                       "Finishing the firmware update. The program closes when it is done.");
            flow.Pump ([&] { return quits > 0; }, 10000);
            EXPECT_EQ (quits, 1);
            EXPECT_FALSE (updaterRanAtQuit);
            EXPECT_FALSE (filesAtQuit);
        }
        // This extra two-second pump would catch a second quit or a late box.
        flow.Pump ([] { return false; }, 2000);
        EXPECT_EQ (quits, held ? 1 : 0);
        EXPECT_FALSE (flow.upgrader.IsBusy());
        EXPECT_EQ (flow.upgrader.GetWindow(), nullptr);
        EXPECT_EQ (flow.outcome.messages.size(), boxesBefore) << flow.outcome.messages.joinIntoString (", ");
        if (c.stallDownload)
        {
            EXPECT_EQ (mouse.updateCalls.load(), 0) << "the mouse is not touched once the end was asked for";
            // The empty rule lets the download go through again for the later cases.
            server.SetRule ("/fw/K5_0106.zip", {});
        }
        EXPECT_TRUE (RuntimeEmpty());
    }

    // Before the flash nothing holds the end: the question is simply answered Cancel.
    mstest::FakeFirmwareMouse mouse ({"10:100"});
    Flow flow (*this, mouse, {true});
    bool heldInQuestion = true;
    // The request is made while the confirmation is open, before the flash. Nothing holds it, and
    // the scripted {true} is still answered.
    flow.onQuestion = [&] { heldInQuestion = flow.upgrader.DeferQuit ([] {}); };
    flow.Run();
    EXPECT_FALSE (heldInQuestion);
}

// The main component as the bridge from device events to the pages: the cache on the event's
// thread, mouse.json and the hub's channels on the message thread only, nothing after its end.
#include <App/MainComponent.h>
#include "MouseManagerStart.h"

#include "FullDisk.h"
#include "MessagePump.h"
#include "ShellTestFolders.h"
#include <Common/Mouse/MouseDataCache.h>
#include <Common/Mouse/MouseWork.h>
#include <Common/Mouse/SarvikMouseManager.h>
#include <Common/Mouse/SignalHub.h>
#include <Common/Platform/Folders.h>
#include <Common/Settings/AppJson.h>
#include <Common/Settings/JsonFile.h>
#include <Common/Settings/MouseJson.h>
#include <Common/System/UserFolders.h>

#include <gtest/gtest.h>

#include <chrono>

#include <atomic>
#include <thread>

using zov::MainComponent;

namespace
{
struct Published
{
    int channel;
    juce::String path;
    bool onMessageThread;
};

class MainComponentTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { shelltest::UsePrivateDataFolder(); }

    void SetUp() override
    {
        for (int channel : {0, 2, 3, 4, 5, 6})
            keys.add (zov::SignalHub::GetInstance().AddMouseInfoListener (
                channel,
                [this, channel] (const zov::SarvikMouseInfo& r)
                {
                    std::lock_guard<std::mutex> lock (mutex);
                    published.push_back ({channel, r.devicePath, juce::MessageManager::existsAndIsCurrentThread()});
                }));
        component = std::make_unique<MainComponent> (false, [] (bool) { return std::make_unique<juce::Component>(); });
    }

    void TearDown() override
    {
        component.reset();
        for (const auto& key : keys)
            zov::SignalHub::GetInstance().RemoveListener (key);
        zov::MouseDataCache::DeleteInstance();
        qztest::EndMouseManager();
    }

    // What the program's boxes told over that many starts of the component.
    std::vector<juce::String> ToldOverStarts (int starts)
    {
        std::vector<juce::String> told;
        component.reset();
        for (int start = 0; start < starts; ++start)
        {
            component =
                std::make_unique<MainComponent> (false, [] (bool) { return std::make_unique<juce::Component>(); });
            component->prompter.Message = [&told] (const juce::String&, const juce::String& text)
            { told.push_back (text); };
            EXPECT_TRUE (qztest::DispatchMessagesPostedSoFar()) << "the start's own check never ran";
            component.reset();
        }
        return told;
    }

    // Pumps until the device work handed to the device thread has run, its results came back and
    // what they posted to the message thread (the hub's channels) has run.
    static void FinishDeviceWork()
    {
        EXPECT_TRUE (qztest::DispatchMessagesUntilIdle (zov::MouseWork::GetInstance()))
            << "the device work never ended";
        EXPECT_TRUE (qztest::DispatchMessagesPostedSoFar()) << "what the results posted never ran";
    }

    size_t PublishedCount()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return published.size();
    }

    std::vector<Published> Take()
    {
        std::lock_guard<std::mutex> lock (mutex);
        auto out = published;
        published.clear();
        return out;
    }

    static zov::SarvikMouseInfo Mouse (const char* path, uint8_t reset = 0, uint8_t lighting = 0, uint8_t button = 0)
    {
        zov::SarvikMouseInfo r;
        r.devicePath = path;
        r.connectionType = 0;
        r.resetNotice = reset;
        r.lightingNotice = lighting;
        r.buttonNotice = button;
        return r;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::mutex mutex;
    std::vector<Published> published;
    juce::StringArray keys;
    std::unique_ptr<MainComponent> component;
};
} // namespace

TEST_F (MainComponentTest, EventsFromDeviceThreadsPublishOnTheMessageThreadOnly)
{
    struct Row
    {
        const char* name;
        std::function<void (MainComponent&)> event;
        std::vector<int> channels;
    };
    const Row rows[] = {
        {"arrival", [] (MainComponent& c) { c.OnMouseConnect (Mouse ("/dev/a")); }, {2}},
        {"removal", [] (MainComponent& c) { c.OnMouseDisconnect (Mouse ("/dev/a")); }, {3}},
        {"arrival without path", [] (MainComponent& c) { c.OnMouseConnect (Mouse ("")); }, {}},
        {"button notice", [] (MainComponent& c) { c.OnMouseNotify (Mouse ("/dev/a", 0, 0, 1)); }, {6}},
        {"plain notice", [] (MainComponent& c) { c.OnMouseNotify (Mouse ("/dev/a")); }, {4}},
        {"notice without path", [] (MainComponent& c) { c.OnMouseNotify (Mouse ("", 1)); }, {}},
        // The mouse cannot be read back: nothing is published, mouse.json stays.
        {"lighting notice, failed read", [] (MainComponent& c) { c.OnMouseNotify (Mouse ("/dev/a", 0, 1)); }, {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto before = zov::sarvik::GetMouseJson()->GetFile().loadFileAsString();
        std::thread device ([&] { row.event (*component); });
        device.join();
        EXPECT_TRUE (Take().empty()) << "nothing runs on the device thread";
        FinishDeviceWork();
        const auto got = Take();
        std::vector<int> channels;
        for (const auto& p : got)
        {
            channels.push_back (p.channel);
            EXPECT_TRUE (p.onMessageThread);
        }
        EXPECT_EQ (channels, row.channels);
        if (row.channels.empty())
        {
            EXPECT_EQ (zov::sarvik::GetMouseJson()->GetFile().loadFileAsString(), before);
        }
    }
}

TEST_F (MainComponentTest, ResetNoticeCopiesTheDefaultLightingAndPublishesOnce)
{
    auto* store = zov::sarvik::GetMouseJson();
    store->SetCurrentEffect (5);
    store->SetFavoriteColors ({0xFF123456});
    store->Save();
    std::thread ([&] { component->OnMouseNotify (Mouse ("/dev/a", 1)); }).join();
    FinishDeviceWork();
    const auto got = Take();
    ASSERT_EQ (got.size(), 1u);
    EXPECT_EQ (got[0].channel, 0);
    auto* defaults = zov::sarvik::GetDefaultMouseJson();
    store = zov::sarvik::GetMouseJson();
    EXPECT_EQ (store->GetCurrentEffect(), defaults->GetCurrentEffect());
    EXPECT_EQ (store->GetFavoriteColors(), defaults->GetFavoriteColors());
    EXPECT_EQ (store->GetAllEffects().size(), defaults->GetAllEffects().size());
}

TEST_F (MainComponentTest, ReconciliationEmptiesACacheTheManagerDoesNotList)
{
    std::thread ([&] { component->OnMouseConnect (Mouse ("/dev/ghost")); }).join();
    FinishDeviceWork();
    EXPECT_EQ (zov::MouseDataCache::GetInstance()->GetMouseInfo().devicePath, "/dev/ghost");
    Take();
    // The manager lists no mouse: 3000 ms later the cache is emptied and channel 3 fires.
    EXPECT_TRUE (
        qztest::DispatchMessagesUntil ([&] { return PublishedCount() > 0; }, MainComponent::kReconcileMs + 5000))
        << "no reconciliation";
    const auto got = Take();
    ASSERT_EQ (got.size(), 1u);
    EXPECT_EQ (got[0].channel, 3);
    EXPECT_EQ (got[0].path, "/dev/ghost");
    EXPECT_TRUE (zov::MouseDataCache::GetInstance()->GetMouseInfo().IsEmpty());
}

TEST_F (MainComponentTest, EventsInFlightDuringDestructionRunNothingAfterwards)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> devices;
    for (int i = 0; i < 4; ++i)
        devices.emplace_back (
            [&, i]
            {
                // Paced and bounded: an unbounded flood outgrows the message queue, whose
                // removal from the front is linear, and the test then crawls instead of racing.
                for (int n = 0; n < 2000 && !stop; ++n)
                {
                    if (auto* manager = zov::SarvikMouseManager::GetInstanceWithoutCreating())
                        manager->NotifyListeners (Mouse ("/dev/a", 0, 0, (uint8_t) (i % 2)));
                    std::this_thread::sleep_for (std::chrono::microseconds (50));
                }
            });
    qztest::DispatchMessagesFor (30); // a period: the component handles events while they come
    component.reset();
    stop = true;
    for (auto& t : devices)
        t.join();
    Take();
    // Whatever was in flight at the end (device work, its results, posted calls) has run.
    FinishDeviceWork();
    EXPECT_TRUE (Take().empty());
}

// A mouse.json or app.json that cannot be read (torn, or of another shape) is kept aside as the
// program starts and told once in the program's box, which names the file and the copy; the copy
// holds the file's bytes, and the file the program then saves reads back.
TEST_F (MainComponentTest, AnUnreadableSettingsFileIsToldOnceNamingTheCopyKeptAside)
{
    const juce::File files[] = {zov::sarvik::GetMouseJson()->GetFile(), zov::sarvik::GetAppJsonNoReload().file};
    for (const auto& file : files)
        for (const char* broken : {"{\"Macros\": [{\"Name\": \"Mine\"", "[1, 2, 3]"})
        {
            SCOPED_TRACE (file.getFileName() + ": " + broken);
            component.reset();
            ASSERT_TRUE (file.replaceWithText (broken));
            const auto told = ToldOverStarts (2);
            ASSERT_EQ (told.size(), 1u) << "told once";
            const auto copy = zov::sarvik::GetBadJsonFileCopy (file);
            ASSERT_TRUE (copy.existsAsFile());
            EXPECT_TRUE (told[0].startsWith ("The settings file " + file.getFullPathName() +
                                             " could not be read. It was kept as " + copy.getFullPathName() + " "))
                << told[0];
            EXPECT_EQ (copy.loadFileAsString(), juce::String (broken));
            EXPECT_NE (juce::JSON::parse (file).getDynamicObject(), nullptr) << "it reads again";
        }
}

// A folder at a settings file's name is told at every start, naming the file; it stays.
TEST_F (MainComponentTest, AFolderInASettingsFilesPlaceIsToldNamingTheFile)
{
    const juce::File files[] = {zov::sarvik::GetMouseJson()->GetFile(), zov::sarvik::GetAppJsonNoReload().file};
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        component.reset();
        file.deleteRecursively();
        ASSERT_TRUE (file.createDirectory());
        ASSERT_TRUE (file.getChildFile ("keep").replaceWithText ("keep"));
        const auto told = ToldOverStarts (2);
        ASSERT_EQ (told.size(), 2u) << "told at each start";
        EXPECT_EQ (told[0], "The settings file " + file.getFullPathName() +
                                " is a folder. The program uses its default settings and cannot save changes until "
                                "the folder is moved away.");
        EXPECT_EQ (file.getChildFile ("keep").loadFileAsString(), "keep");
        file.deleteRecursively();
    }
}

// The same with no space left where mouse.json lives: nothing can be kept aside or replaced, so the
// box names the unreadable file itself, which stays as it was (the user's macros are still there).
TEST_F (MainComponentTest, AnUnreadableMouseJsonOnAFullDiskIsToldAndLeftAsItWas)
{
    std::string noNamespace;
    const auto where = qztest::OwnMountNamespace (noNamespace);
    if (where == qztest::MountNamespace::RanThere)
        return;
    if (where == qztest::MountNamespace::Unavailable)
        GTEST_SKIP() << "no mount namespace for a full disk: " << noNamespace;
    const auto file = zov::sarvik::GetMouseJson()->GetFile();
    const juce::String broken ("{\"Macros\": [{\"Name\": \"Mine\"");
    component.reset();
    ASSERT_TRUE (file.replaceWithText (broken));
    zov::sarvik::GetBadJsonFileCopy (file).deleteFile();
    std::vector<juce::String> told;
    {
        qztest::FullDisk disk (file.getParentDirectory().getFullPathName().toStdString());
        ASSERT_TRUE (disk.Ok()) << disk.Why();
        disk.Fill();
        told = ToldOverStarts (1);
        EXPECT_EQ (file.loadFileAsString(), broken) << "the unreadable file is left as it was";
    }
    ASSERT_EQ (told.size(), 1u);
    EXPECT_TRUE (told[0].startsWith ("The settings file " + file.getFullPathName() +
                                     " could not be read, nor moved aside, so it is left as it is."))
        << told[0];
}

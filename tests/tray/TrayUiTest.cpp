// The tray's visible parts under Xvfb: the menu (texts, order, languages), the icon's clicks, the
// XEmbed icon in the test's tray area, the low-battery box's show and fade (it never takes the
// focus), one product name per language, the once-only notice with a short battery period, the
// language poll, and the icon and menu listed over a private session bus. Screenshots go to
// build/tests/tray_*.png.
#include "BuildFolders.h"
#include "ChildProcess.h"
#include "MessagePump.h"
#include "MouseManagerStart.h"
#include "QzGamingTrayApplication.h"
#include "StatusWatcher.h"
#include "TempDir.h"
#include "UiDriver.h"
#include "XEmbedIcon.h"
#include "XServer.h"
#include "XTestDriver.h"

#include <Common/Interface/Language.h>
#include <Common/Interface/SarvikAssetManager.h>
#include <Common/Mouse/SarvikMouseManager.h>
#include <Common/Platform/Folders.h>
#include <Common/System/UserFolders.h>
#include <Controls/LogoArt.h>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <optional>
#include <unistd.h>

using zov::tray::QzGamingTrayApplication;

namespace
{
// How long a wait for the message loop to get somewhere may take: generous, for a loaded machine.
constexpr int kWaitMs = 10000;

// The user's settings live in a private folder of this run, set before anything reads them.
const qztest::TempDir& ConfigHome()
{
    static qztest::TempDir folder;
    return folder;
}
const bool configured = []
{
    ::setenv ("XDG_CONFIG_HOME", ConfigHome().path().c_str(), 1);
    return true;
}();

void UseLanguage (int id)
{
    zov::sarvik::SetLanguageSources ({[id] { return id; }, [] { return std::optional<juce::String>(); }});
    zov::sarvik::LoadTranslations();
}

void SavePicture (const juce::Image& image, const juce::String& name)
{
    const auto out = juce::File (qztest::OutputFolder ("tests")).getChildFile (name + ".png");
    out.deleteFile();
    juce::FileOutputStream stream (out);
    ASSERT_TRUE (stream.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
}

struct MenuEntry
{
    int id;
    juce::String text;
    bool separator;
    bool operator== (const MenuEntry& o) const { return id == o.id && text == o.text && separator == o.separator; }
};

std::vector<MenuEntry> Entries (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> out;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        out.push_back ({item.itemID, item.text, item.isSeparator});
    }
    return out;
}

juce::MouseEvent Event (juce::Component& c, juce::ModifierKeys mods, int clicks)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {8.0f, 8.0f}, mods, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), {8.0f, 8.0f},
                             juce::Time::getCurrentTime(), clicks, false);
}

// The open popup menu's window, if any.
juce::Component* OpenMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c->isShowing() && c->getName() != "LowBatteryOSD" &&
                                                dynamic_cast<zov::TaskbarComponent*> (c) == nullptr &&
                                                dynamic_cast<juce::DocumentWindow*> (c) == nullptr)
            return c;
    return nullptr;
}

// Watches the root window of the test's display for _NET_ACTIVE_WINDOW requests (sent there for
// the window manager) and reads windows' hints as a window manager would.
class ActivationRequests
{
public:
    ActivationRequests()
        : display (XOpenDisplay (nullptr))
    {
        if (display != nullptr)
        {
            XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
            XSync (display, False);
        }
    }
    ~ActivationRequests()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    int Count()
    {
        if (display == nullptr)
            return -1;
        XSync (display, False);
        const auto active = XInternAtom (display, "_NET_ACTIVE_WINDOW", False);
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == active)
                ++count;
        }
        return count;
    }

    std::string WindowType (::Window window) { return AtomName (Atoms (window, "_NET_WM_WINDOW_TYPE").front()); }
    bool HasState (::Window window, const char* state)
    {
        for (const auto atom : Atoms (window, "_NET_WM_STATE"))
            if (AtomName (atom) == state)
                return true;
        return false;
    }
    std::optional<bool> TakesInput (::Window window)
    {
        std::optional<bool> input;
        if (auto* hints = XGetWMHints (display, window))
        {
            if ((hints->flags & InputHint) != 0)
                input = hints->input != False;
            XFree (hints);
        }
        return input;
    }

private:
    std::vector<Atom> Atoms (::Window window, const char* property)
    {
        std::vector<Atom> atoms;
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (display, window, XInternAtom (display, property, False), 0, 32, False, XA_ATOM, &type,
                                &format, &n, &after, &data) == Success &&
            data != nullptr)
        {
            for (unsigned long i = 0; i < n; ++i)
                atoms.push_back (reinterpret_cast<Atom*> (data)[i]);
            XFree (data);
        }
        if (atoms.empty())
            atoms.push_back (None);
        return atoms;
    }
    std::string AtomName (Atom atom)
    {
        if (atom == None)
            return {};
        char* name = XGetAtomName (display, atom);
        std::string text = name != nullptr ? name : "";
        XFree (name);
        return text;
    }

    Display* display = nullptr;
    int count = 0;
};

class TrayUiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* dir = std::getenv ("QZ_PROGRAM_DIR"))
            zov::platform::SetProgramFolderForTesting (dir);
        UseLanguage (1);
    }
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (qztest::DispatchMessagesUntil ([] { return OpenMenuWindow() == nullptr; }, kWaitMs));
        EXPECT_TRUE (qztest::DispatchMessagesPostedSoFar (kWaitMs)) << "what the menus' ends posted";
        UseLanguage (1);
    }
};
} // namespace

TEST_F (TrayUiTest, MenuInTwoLanguagesAndClicksOnTheIcon)
{
    EXPECT_EQ (Entries (zov::buildTrayMenu()), (std::vector<MenuEntry>{{2, "Open SARVIK Wireless Mouse K5", false},
                                                                       {3, "Check for updates", false},
                                                                       {0, "", true},
                                                                       {1, "Quit SARVIK Wireless Mouse K5", false}}));
    UseLanguage (2);
    EXPECT_EQ (Entries (zov::buildTrayMenu()),
               (std::vector<MenuEntry>{{2, juce::String::fromUTF8 ("打开 SARVIK 无线鼠标 K5"), false},
                                       {3, juce::String::fromUTF8 ("检查更新"), false},
                                       {0, "", true},
                                       {1, juce::String::fromUTF8 ("退出 SARVIK 无线鼠标 K5"), false}}));

    zov::TaskbarComponent icon (zov::sarvik::SarvikAssetManager::GetInstance()->GetLogoImage());
    EXPECT_TRUE (icon.getIconImage().isValid()) << "assets/logo.png is drawn at build time";
    // No callback set: clicks are dropped, not called.
    icon.mouseDoubleClick (Event (icon, juce::ModifierKeys::leftButtonModifier, 2));

    std::vector<int> commands;
    icon.onMenuCommand = [&] (int c) { commands.push_back (c); };
    icon.mouseDoubleClick (Event (icon, juce::ModifierKeys::leftButtonModifier, 2));
    icon.mouseDoubleClick (Event (icon, juce::ModifierKeys::rightButtonModifier, 2));
    icon.mouseDown (Event (icon, juce::ModifierKeys::middleButtonModifier, 1));
    icon.mouseDown (Event (icon, juce::ModifierKeys::leftButtonModifier, 1));
    qztest::UiDriver::pump (100); // a period: no menu may open in it (a right press's opens 25 ms after it)
    EXPECT_EQ (commands, std::vector<int> ({2})) << "left double click opens the settings program, nothing else";
    EXPECT_EQ (OpenMenuWindow(), nullptr);

    // A right press opens the menu a moment later; Escape or a click outside gives 0. The icon's
    // window is shown here as a tray area shows it, so the press can take the focus.
    icon.setBounds (0, 0, 24, 24);
    icon.addToDesktop (0);
    icon.setVisible (true);
    ASSERT_TRUE (qztest::DispatchMessagesUntil (
        [&]
        { return qztest::WindowNow ({}, ::getpid(), (unsigned long) icon.getPeer()->getNativeHandle()).has_value(); },
        kWaitMs))
        << "the icon's window was not shown";
    icon.mouseDown (Event (icon, juce::ModifierKeys::rightButtonModifier, 1));
    EXPECT_EQ (OpenMenuWindow(), nullptr) << "not at once";
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([] { return OpenMenuWindow() != nullptr; }, kWaitMs));
    auto* menu = OpenMenuWindow();
    ASSERT_NE (menu, nullptr);
    SavePicture (menu->createComponentSnapshot (menu->getLocalBounds()), "tray_menu_zh");
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return commands.size() >= 2; }, kWaitMs)) << "no end told";
    EXPECT_EQ (commands, std::vector<int> ({2, 0}));

    UseLanguage (1);
    icon.showMenu ({200, 200, 1, 1});
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([] { return OpenMenuWindow() != nullptr; }, kWaitMs));
    menu = OpenMenuWindow();
    ASSERT_NE (menu, nullptr);
    SavePicture (menu->createComponentSnapshot (menu->getLocalBounds()), "tray_menu_en");
}

// The XEmbed icon in the test's tray area (which, as real ones, leaves an icon the size its hints
// ask for and hands it back to the root window when it ends): docked at a usable size, its
// clicks reported, docked again whenever an area starts, taken out when no longer wanted.
TEST_F (TrayUiTest, XEmbedIconDocksAtItsSizeReportsClicksAndDocksAgainAfterTheAreaRestarts)
{
    qztest::ChildProcess area;
    std::optional<std::string> docked;
    const auto startArea = [&]
    {
        qztest::ChildOptions options;
        options.captureOutput = true;
        return area.Start ({qztest::BuildFolder() + "/tests/sarvik-test-tray-area"}, options) &&
               area.ReadLine (5000) == std::optional<std::string> ("ready");
    };
    // The area's report of the next icon, read while the loop runs (the icon docks from it).
    const auto waitForDocked = [&] (int timeoutMs)
    {
        docked.reset();
        return qztest::WaitUntil (
            [&]
            {
                qztest::UiDriver::pump (5);
                docked = area.ReadLine (5);
                return docked.has_value();
            },
            timeoutMs, 1);
    };

    std::vector<int> drawnSizes;
    zov::tray::XEmbedIcon icon (
        [&] (int size)
        {
            drawnSizes.push_back (size);
            return zov::ControlArt::DrawLogo (size);
        },
        "Test icon");
    int rightPresses = 0, doubleClicks = 0;
    icon.onRightPress = [&] { ++rightPresses; };
    icon.onLeftDoubleClick = [&] { ++doubleClicks; };
    icon.SetWanted (true);
    EXPECT_FALSE (icon.IsTrayAreaRunning());
    EXPECT_EQ (icon.Window(), 0u) << "no area: no window";

    for (int start = 0; start < 3; ++start)
    {
        SCOPED_TRACE (start);
        ASSERT_TRUE (startArea());
        ASSERT_TRUE (waitForDocked (2000)) << "docked within 2 s of the area's start";
        unsigned long window = 0;
        int width = 0, height = 0;
        ASSERT_EQ (std::sscanf (docked->c_str(), "docked %lu %dx%d", &window, &width, &height), 3);
        EXPECT_EQ (window, icon.Window());
        EXPECT_GE (width, 16);
        EXPECT_GE (height, 16);
        ASSERT_TRUE (qztest::WaitUntil (
            [&]
            {
                qztest::UiDriver::pump (5);
                return icon.IsDocked() && !drawnSizes.empty();
            },
            2000));
        EXPECT_EQ (drawnSizes.back(), std::min (width, height)) << "drawn at the size given";

        if (start == 0)
        {
            qztest::XTestDriver driver;
            ASSERT_TRUE (driver.IsOpen());
            driver.SetWindow (window);
            driver.Click (width / 2, height / 2, 3);
            driver.Click (width / 2, height / 2, 1); // one left click: nothing
            driver.Pause (600);
            driver.Click (width / 2, height / 2, 1);
            driver.Click (width / 2, height / 2, 1);
            driver.Click (width / 2, height / 2, 2);
            qztest::WaitUntil (
                [&]
                {
                    qztest::UiDriver::pump (5);
                    return doubleClicks > 0;
                },
                1000);
            EXPECT_EQ (rightPresses, 1);
            EXPECT_EQ (doubleClicks, 1);
        }
        area.Stop();
        EXPECT_TRUE (qztest::WaitUntil (
            [&]
            {
                qztest::UiDriver::pump (5);
                return !icon.IsTrayAreaRunning() && icon.Window() == 0;
            },
            2000))
            << "the area ended: the window handed back to the root window is gone";
    }

    ASSERT_TRUE (startArea());
    ASSERT_TRUE (waitForDocked (2000));
    icon.SetWanted (false); // listed over the bus now
    EXPECT_EQ (icon.Window(), 0u);
    EXPECT_FALSE (icon.IsDocked());
}

TEST_F (TrayUiTest, LowBatteryBoxShowsFadesHidesAndAShowCancelsAFade)
{
    auto* box = new zov::LowBatteryOSD(); // deleted at shutdown, as in the program
    const juce::Component::SafePointer<zov::LowBatteryOSD> safe (box);
    EXPECT_FALSE (box->isVisible());
    EXPECT_EQ (box->getWidth(), 400);
    EXPECT_EQ (box->getHeight(), 190);

    // A window manager hears every activation request on the root window: so does this test.
    ActivationRequests activations;
    box->setMessage ("Mouse Battery level is less than 5%.");
    box->showAsync();
    EXPECT_FALSE (box->isVisible()) << "shown on a later turn of the loop";
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return box->isVisible(); }, kWaitMs));
    EXPECT_TRUE (box->isVisible());
    EXPECT_EQ (box->getAlpha(), 1.0f);
    // A notice: above other windows, never given the keyboard, never activated.
    ASSERT_NE (box->getPeer(), nullptr);
    const auto window = (::Window) box->getPeer()->getNativeHandle();
    EXPECT_EQ (activations.WindowType (window), "_NET_WM_WINDOW_TYPE_NOTIFICATION");
    EXPECT_EQ (activations.TakesInput (window), std::optional<bool> (false));
    EXPECT_TRUE (activations.HasState (window, "_NET_WM_STATE_ABOVE"));
    EXPECT_EQ (activations.Count(), 0);

    box->getGotItButton().triggerClick();
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return box->isFading(); }, kWaitMs));
    EXPECT_TRUE (box->isFading());
    box->showAsync(); // a new notice mid-fade
    ASSERT_TRUE (qztest::DispatchMessagesPostedSoFar (kWaitMs)) << "the show has not run";
    EXPECT_FALSE (box->isFading());
    EXPECT_EQ (box->getAlpha(), 1.0f);
    // A period past the cancelled fade's end and its hide (50 ms after it): the box must stay.
    qztest::UiDriver::pump (zov::LowBatteryOSD::kGotItFadeMs + 200);
    EXPECT_TRUE (box->isVisible()) << "the cancelled fade does not hide the box";
    EXPECT_EQ (activations.Count(), 0) << "shown again without asking for the focus";

    // 3 s after the show it fades out over 1 s, then is hidden (the window system may not fade).
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return safe == nullptr || !safe->isVisible(); },
                                                zov::LowBatteryOSD::kShowMs + zov::LowBatteryOSD::kFadeMs + kWaitMs));
    ASSERT_NE (safe.getComponent(), nullptr);
    EXPECT_FALSE (box->isVisible());
}

TEST_F (TrayUiTest, BoxInThreeLanguages)
{
    const struct
    {
        int language;
        const char* name;
        int noticeY;
    } cases[] = {{1, "en", 62}, {2, "zh", 76}, {3, "ru", 62}};
    for (const auto& c : cases)
    {
        UseLanguage (c.language);
        auto* box = new zov::LowBatteryOSD();
        EXPECT_EQ (box->getLayout().notice.y, c.noticeY) << c.name;
        box->setMessage (TRANS ("Mouse Battery level is less than {battery_level}%.").replace ("{battery_level}", "5"));
        SavePicture (box->createComponentSnapshot (box->getLocalBounds()), juce::String ("tray_battery_") + c.name);
        delete box;
    }
}

// The product's name is one in each language: the menu, the boxes, the tooltip and the title say
// it the same way.
TEST_F (TrayUiTest, OneProductNamePerLanguage)
{
    const char* const traysTexts[] = {
        "Task bar of SARVIK Wireless Mouse K5", "Open SARVIK Wireless Mouse K5", "Quit SARVIK Wireless Mouse K5",
        "A new version of SARVIK Wireless Mouse K5 is available. Would you like to update it?",
        "You are using the latest version of SARVIK Wireless Mouse K5."};
    for (const int language : {1, 2, 3})
    {
        UseLanguage (language);
        const auto name = TRANS ("SARVIK Wireless Mouse K5");
        for (const auto* text : traysTexts)
            EXPECT_TRUE (TRANS (text).contains (name)) << language << ": " << TRANS (text) << " / " << name;
    }
}

TEST_F (TrayUiTest, OneNoticePerThresholdWithAShortPeriod)
{
    auto* manager = qztest::StartMouseManager();
    zov::SarvikMouseInfo wireless;
    wireless.devicePath = "/dev/virtual-receiver";
    wireless.connectionType = 1;
    manager->AddMouse (wireless);

    std::atomic<int> reads{0};
    QzGamingTrayApplication::MainWindow window ("tray", 20,
                                                [&] (const zov::SarvikMouseInfo& m)
                                                {
                                                    EXPECT_EQ (m.devicePath, wireless.devicePath);
                                                    ++reads;
                                                    return std::optional<uint8_t> (5);
                                                });
    EXPECT_FALSE (window.isVisible()) << "the main window is never shown";
    auto* box = window.getLowBatteryOSD();
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return box->isVisible(); }, kWaitMs));
    EXPECT_EQ (box->getMessage(), "Mouse Battery level is less than 5%.");
    box->setVisible (false);
    // A period of five more reads, in none of which 5 % may be announced again.
    const int readsBefore = reads.load();
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return reads.load() >= readsBefore + 5; }, kWaitMs));
    EXPECT_GE (reads.load(), 5);
    EXPECT_FALSE (box->isVisible()) << "5 % is announced once";
    manager->RemoveMouse (wireless);
    qztest::EndMouseManager();
}

// The languages come from the user's mouse.json, which says English.
static juce::File EnglishMouseJson()
{
    zov::sarvik::SetLanguageSources ({});
    const auto mouseJson = zov::sarvik::GetUserDataFile ("mouse.json");
    mouseJson.getParentDirectory().createDirectory();
    mouseJson.replaceWithText (R"({"Language": 1})");
    return mouseJson;
}

TEST_F (TrayUiTest, LanguageChangeReloadsTranslationsOnce)
{
    ASSERT_TRUE (configured);
    const auto mouseJson = EnglishMouseJson();
    ASSERT_TRUE (mouseJson.existsAsFile());

    QzGamingTrayApplication app;
    app.timerCallback (QzGamingTrayApplication::kLanguageTimer); // takes the current language
    auto* before = juce::LocalisedStrings::getCurrentMappings();
    app.timerCallback (QzGamingTrayApplication::kLanguageTimer);
    EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings(), before) << "unchanged: no reload";

    ASSERT_TRUE (mouseJson.replaceWithText (R"({"Language": 2})"));
    app.timerCallback (QzGamingTrayApplication::kLanguageTimer);
    auto* after = juce::LocalisedStrings::getCurrentMappings();
    EXPECT_NE (after, before);
    EXPECT_EQ (TRANS ("Check for updates"), juce::String::fromUTF8 ("检查更新"));
    app.timerCallback (QzGamingTrayApplication::kLanguageTimer);
    ASSERT_TRUE (mouseJson.replaceWithText (R"({"Language": 2, "Macros": []})"));
    app.timerCallback (QzGamingTrayApplication::kLanguageTimer);
    EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings(), after) << "exactly one reload";
    mouseJson.deleteFile();
}

// With the system's events the tray looks at mouse.json only after it was saved, and at nothing
// else while it sits idle.
TEST_F (TrayUiTest, ASavedLanguageIsTakenWithoutPolling)
{
    ASSERT_TRUE (configured);
    UseLanguage (1);
    const auto mouseJson = EnglishMouseJson();
    ASSERT_TRUE (mouseJson.existsAsFile());

    QzGamingTrayApplication app;
    app.watchLanguageAndClock();
    EXPECT_FALSE (app.isPollingLanguage()) << "the file's changes and the clock's jumps come as events";
    auto* before = juce::LocalisedStrings::getCurrentMappings();
    qztest::UiDriver::pump (200); // a period: nothing was saved, so nothing may be reloaded in it
    EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings(), before) << "unchanged: no reload";

    ASSERT_TRUE (mouseJson.replaceWithText (R"({"Language": 2})")); // saved through a renamed file
    for (int waited = 0; waited < 2000 && juce::LocalisedStrings::getCurrentMappings() == before; waited += 20)
        qztest::UiDriver::pump (20);
    EXPECT_EQ (TRANS ("Check for updates"), juce::String::fromUTF8 ("检查更新"));

    auto* after = juce::LocalisedStrings::getCurrentMappings();
    { // written in place, the language unchanged: read, no reload
        juce::FileOutputStream out (mouseJson);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (0);
        out.truncate();
        out.writeText (R"({"Language": 2, "Macros": []})", false, false, nullptr);
    }
    // The write's event was waiting on the watch's descriptor before this, so it has been handled.
    ASSERT_TRUE (qztest::DispatchMessagesPostedSoFar (kWaitMs));
    EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings(), after);
    app.stopWatchingLanguageAndClock();
    mouseJson.deleteFile();
    UseLanguage (1);
}

TEST_F (TrayUiTest, ListedOverTheBusItsClicksAndMenuReachTheTray)
{
    qztest::PrivateSessionBus bus;
    ASSERT_TRUE (bus.IsReady()) << "dbus-daemon could not be started";
    qztest::TestStatusWatcher watcher (bus.Address(), [] { qztest::UiDriver::pump (5); });
    ASSERT_TRUE (watcher.Own());

    zov::TaskbarComponent xembedIcon (zov::sarvik::SarvikAssetManager::GetInstance()->GetLogoImage());
    zov::StatusNotifierIcon icon (xembedIcon.getIconImage());
    std::vector<int> commands;
    std::vector<juce::Point<int>> menuPoints;
    std::vector<bool> registrations;
    icon.onMenuCommand = [&] (int c) { commands.push_back (c); };
    icon.onContextMenu = [&] (juce::Point<int> at) { menuPoints.push_back (at); };
    icon.onRegistrationChanged = [&] (bool now) { registrations.push_back (now); };
    ASSERT_TRUE (icon.start (bus.Address()));
    ASSERT_TRUE (watcher.WaitForRegistrations (1, 5000));
    const auto service = icon.getServiceName().toStdString();
    EXPECT_EQ (watcher.Registered()[0], service);
    ASSERT_TRUE (watcher.PumpUntil ([&] { return !registrations.empty(); }, 5000));
    EXPECT_EQ (registrations, std::vector<bool>{true});

    EXPECT_EQ (watcher.GetText (service, "Id"), "WvGamingTray");
    EXPECT_EQ (watcher.GetText (service, "Title"), "SARVIK Wireless Mouse K5");
    EXPECT_EQ (watcher.GetText (service, "Status"), "Active");
    const auto menuPath = watcher.GetText (service, "Menu");
    ASSERT_EQ (menuPath, "/MenuBar");
    const auto pixmaps = watcher.GetPixmaps (service);
    ASSERT_EQ (pixmaps.size(), 6u);
    for (const auto& pixmap : pixmaps)
    {
        EXPECT_EQ (pixmap.width, pixmap.height);
        EXPECT_TRUE (pixmap.sized && pixmap.opaqueSomewhere) << pixmap.width;
    }
    EXPECT_EQ (pixmaps.front().width, 16);
    EXPECT_EQ (pixmaps.back().width, 64);

    using Menu = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ (watcher.GetMenu (service, *menuPath), (Menu{{1, "Open SARVIK Wireless Mouse K5"},
                                                           {2, "Check for updates"},
                                                           {3, "-"},
                                                           {4, "Quit SARVIK Wireless Mouse K5"}}));

    // Activate is the icon's double click; the exported menu's entries are the tray menu's.
    EXPECT_TRUE (watcher.CallClick (service, "Activate", 5, 5));
    EXPECT_TRUE (watcher.ClickMenuItem (service, *menuPath, 2));
    EXPECT_TRUE (watcher.ClickMenuItem (service, *menuPath, 4));
    EXPECT_TRUE (watcher.CallClick (service, "ContextMenu", 300, 220));
    ASSERT_TRUE (watcher.PumpUntil ([&] { return commands.size() == 3 && menuPoints.size() == 1; }, 5000));
    EXPECT_EQ (commands, (std::vector<int>{zov::kTrayOpenSettings, zov::kTrayCheckUpdates, zov::kTrayQuit}));
    EXPECT_EQ (menuPoints.front(), juce::Point<int> (300, 220));

    // The program opens its own menu there; with no window of ours focused it still stays open.
    xembedIcon.showMenu ({300, 220, 1, 1});
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([] { return OpenMenuWindow() != nullptr; }, kWaitMs));
    auto* menu = OpenMenuWindow();
    ASSERT_NE (menu, nullptr);
    EXPECT_LE (std::abs (menu->getScreenPosition().x - 300), 24);

    // Another language: hosts read the new title and entries.
    UseLanguage (2);
    icon.refreshTexts();
    EXPECT_EQ (watcher.GetText (service, "Title"), juce::String::fromUTF8 ("SARVIK 无线鼠标 K5").toStdString());
    const auto entries = watcher.GetMenu (service, *menuPath);
    ASSERT_EQ (entries.size(), 4u);
    EXPECT_EQ (entries[1].second, juce::String::fromUTF8 ("检查更新").toStdString());
}

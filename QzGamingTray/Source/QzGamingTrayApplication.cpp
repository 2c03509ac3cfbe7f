#include "QzGamingTrayApplication.h"

#include <cstdlib>

#include "ManifestFetch.h"
#include "Rules/ProgramFile.h"
#include "Rules/TrayInstance.h"
#include "Rules/TrayNames.h"
#include "Rules/UpdateTiming.h"
#include "TrayEvents.h"
#include "XEmbedIcon.h"

#include <Common/Interface/AssetManager.h>
#include <Common/Interface/InterfaceFont.h>
#include <Common/Interface/Language.h>
#include <Common/Interface/SarvikAssetManager.h>
#include <Common/Logging/Logging.h>
#include <Common/Mouse/SarvikMouseManager.h>
#include <Common/Platform/Folders.h>
#include <Common/Platform/Network.h>
#include <Common/Platform/ProcessTable.h>
#include <Common/Platform/SleepClock.h>
#include <Common/Platform/StartProgram.h>
#include <Common/Settings/AppJson.h>
#include <Common/Settings/UpdateManifest.h>
#include <Common/Settings/VerJson.h>
#include <Common/Settings/VersionTriple.h>
#include <Common/System/CloseEventName.h>
#include <Common/System/MessageThreadRule.h>
#include <Common/System/QuitOnTermination.h>
#include <Common/System/UserFolders.h>
#include <Controls/LogoArt.h>
#include <Controls/Prompter.h>

namespace zov::tray
{
namespace
{
bool StartHidden (const juce::File& program, const juce::StringArray& arguments)
{
    std::vector<std::string> argv;
    for (const auto& argument : arguments)
        argv.push_back (argument.toStdString());
    return zov::platform::StartProgram (program.getFullPathName().toStdString(), argv, true);
}

void QuitFromAnyThread()
{
    juce::MessageManager::callAsync (
        []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
}
} // namespace

//==============================================================================
QzGamingTrayApplication::MainWindow::MainWindow (const juce::String& name, int batteryPeriodMs,
                                                 zov::tray::BatteryCheck::Reader reader, zov::MouseWork& work)
    : juce::DocumentWindow (
          name,
          juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
          juce::DocumentWindow::allButtons, false)
    , battery (batteryPeriodMs, std::move (reader), work)
{
    setUsingNativeTitleBar (true);
    auto* content = new zov::tray::MainComponent ({}, work);
    // A mouse that arrives has its battery judged at once, not a period later.
    content->onMouseKnown = [this] { battery.checkNow(); };
    setContentOwned (content, true);
    setResizable (false, false);
    centreWithSize (getWidth(), getHeight());
    // Never shown, so never put on the desktop (a native window would only cost memory).
    osd = new zov::LowBatteryOSD();
    battery.onNotice = [this] (const juce::String& notice)
    {
        if (osd != nullptr)
        {
            osd->setMessage (notice);
            osd->showAsync();
        }
    };
}

QzGamingTrayApplication::MainWindow::~MainWindow() = default;

void QzGamingTrayApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

//==============================================================================
zov::platform::TerminationSignals* QzGamingTrayApplication::terminationSignals = nullptr;

QzGamingTrayApplication::QzGamingTrayApplication()
{
    seams.isNetworkAlive = [] { return zov::platform::IsNetworkAlive(); };
    seams.download = [] (const juce::String& url, zov::platform::HttpCancel& cancel)
    { return zov::tray::DownloadManifestText (url, &cancel); };
    seams.confirm = [] (const juce::String& title, const juce::String& text, std::function<void (bool)> answered)
    { zov::Prompter::ShowConfirmBox (nullptr, title, text, std::move (answered)); };
    seams.message = [] (const juce::String& title, const juce::String& text)
    { zov::Prompter::ShowMessageBox (nullptr, title, text); };
    seams.startProgram = StartHidden;
    settingsProgram = juce::File::getSpecialLocation (juce::File::hostApplicationPath)
                          .getParentDirectory()
                          .getChildFile (zov::platform::ExeName ("WvGamingUI"));
}

QzGamingTrayApplication::~QzGamingTrayApplication()
{
    *alive = false;
    manifestFetch.Cancel();
    stopTimer (kUpdateTimer);
    stopWatchingLanguageAndClock();
    stopTimer (kBusAnswerTimer);
    statusIcon.reset();
    xembedIcon.reset();
    trayIcon.reset();
    instance.Release();
}

const juce::String QzGamingTrayApplication::getApplicationName()
{
    // Only titles the hidden window: the hand-over uses a fixed id.
    return TRANS ("Task bar of SARVIK Wireless Mouse K5");
}

const juce::String QzGamingTrayApplication::getApplicationVersion()
{
    return zov::sarvik::GetApplicationVersion();
}

bool QzGamingTrayApplication::moreThanOneInstanceAllowed()
{
    // The toolkit's lock is machine-wide; the session's own mutex decides in initialise.
    return true;
}

void QzGamingTrayApplication::initialise (const juce::String& commandLine)
{
    // Its mutex and events live in the private runtime folder: without one the tray cannot be
    // the session's one tray.
    std::string runtimeProblem;
    if (!zov::platform::RuntimeFolder (runtimeProblem))
    {
        QZ_LOG_ERROR ("WvGamingTray: {}", runtimeProblem);
        setApplicationReturnValue (1);
        quit();
        return;
    }

    // One tray per session: a second one hands its command line to the first and leaves
    // without a log, an event or an icon.
    const auto outcome = instance.Claim (zov::sarvik::OwnCloseEventSession(), commandLine.toStdString(),
                                         [] (const std::string& line)
                                         {
                                             const auto text = juce::String::fromUTF8 (line.data(), (int) line.size());
                                             juce::MessageManager::callAsync (
                                                 [text]
                                                 {
                                                     if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                         app->anotherInstanceStarted (text);
                                                 });
                                         });
    if (outcome != zov::tray::TrayInstance::Outcome::First)
    {
        quit();
        return;
    }

    if (zov::tray::IsCloseCommand (commandLine.toStdString()))
    {
        systemRequestedQuit();
        return;
    }

    // Logout and kill end the tray through shutdown, which tells the settings program.
    if (terminationSignals != nullptr)
        zov::sarvik::QuitOnTerminationSignals (*terminationSignals);

    // The interface font (a large collection file) and the toolkit's list of faces are loaded on
    // a thread of its own while the tray starts: until then the message thread makes nothing
    // that uses fonts (a look-and-feel waits for that list). The hidden window, its battery
    // notice and the mouse's listeners follow by message once the font is ready.
    zov::sarvik::LoadInterfaceFontAhead();

    auto logFolder = zov::sarvik::GetAppDataProductFolder();
    logFolder.createDirectory();
    logFolder = logFolder.getChildFile ("M");
    logFolder.createDirectory();
    zov::InitLogging (logFolder.getChildFile ("WvGamingTray.log"), "WvGamingTray");

    zov::sarvik::LoadTranslations();
    language = zov::sarvik::GetUserLocaleName();
    zov::AssetManager::GetInstance();

    trayExitEvent = zov::tray::CreateTrayExitEvent();
    closeEvent = zov::tray::createCloseEvent();

    auto& ver = zov::sarvik::GetVerJson();
    startTimer (kUpdateTimer,
                zov::tray::FirstUpdateDelayMs (ver.GetStartupDelayMinutes(), ver.GetCheckIntervalMinutes()));

    trayIcon = std::make_unique<zov::TaskbarComponent> (zov::AssetManager::GetInstance()->GetImage ("logo.png"));
    trayIcon->onMenuCommand = [this] (int command) { onTrayMenuCommand (command); };
    if (trayIcon->getIconImage().isValid())
    {
        xembedIcon =
            std::make_unique<zov::tray::XEmbedIcon> ([] (int size) { return zov::ControlArt::DrawLogo (size); },
                                                     TRANS ("SARVIK Wireless Mouse K5").toStdString());
        xembedIcon->onRightPress = [this] { trayIcon->rightPressed(); };
        xembedIcon->onLeftDoubleClick = [this] { trayIcon->leftDoubleClicked(); };
    }
    startStatusIcon();
    updateXEmbedIcon();

    zov::tray::watchCloseEvent (closeEvent, QuitFromAnyThread);
    watchLanguageAndClock();
    started = true;
    zov::sarvik::AfterInterfaceFont (
        [this, weak = std::weak_ptr<bool> (alive)]
        {
            if (const auto living = weak.lock(); living != nullptr && *living)
                makeWindow();
        });
}

void QzGamingTrayApplication::makeWindow()
{
    zov::sarvik::SarvikAssetManager::GetInstance();
    // QZ_TRAY_BATTERY_MS may shorten the battery period (the end-to-end suites), never lengthen it.
    int batteryPeriodMs = MainWindow::kBatteryPeriodMs;
    if (const char* period = std::getenv ("QZ_TRAY_BATTERY_MS"))
        batteryPeriodMs = juce::jlimit (1000, MainWindow::kBatteryPeriodMs, juce::String (period).getIntValue());
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), batteryPeriodMs);
}

void QzGamingTrayApplication::watchLanguageAndClock()
{
    stopWatchingLanguageAndClock();
    sleepDetector.Sample (zov::platform::MsAsleepSinceBoot());
    pollLanguage(); // the file as it is now is the base
    const auto mouseJson = zov::sarvik::GetUserDataFile ("mouse.json");
    mouseJson.getParentDirectory().createDirectory();
    languageWatch = std::make_unique<zov::platform::FileChangeWatch> (mouseJson.getFullPathName().toStdString());
    clockWatch = std::make_unique<zov::platform::ClockJumpWatch>();
#if JUCE_LINUX
    if (languageWatch->Descriptor() >= 0 && clockWatch->Descriptor() >= 0)
    {
        juce::LinuxEventLoop::registerFdCallback (languageWatch->Descriptor(),
                                                  [this] (int)
                                                  {
                                                      if (languageWatch->Drain())
                                                          pollLanguage();
                                                  });
        juce::LinuxEventLoop::registerFdCallback (clockWatch->Descriptor(),
                                                  [this] (int)
                                                  {
                                                      if (clockWatch->Drain())
                                                          checkForResume();
                                                  });
        return;
    }
#endif
    // No events to wait for: look once a second.
    startTimer (kLanguageTimer, kLanguagePollMs);
}

void QzGamingTrayApplication::stopWatchingLanguageAndClock()
{
    stopTimer (kLanguageTimer);
#if JUCE_LINUX
    if (languageWatch != nullptr && languageWatch->Descriptor() >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (languageWatch->Descriptor());
    if (clockWatch != nullptr && clockWatch->Descriptor() >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (clockWatch->Descriptor());
#endif
    languageWatch.reset();
    clockWatch.reset();
}

void QzGamingTrayApplication::shutdown()
{
    zov::MessageLoopEnded();
    stopWatchingLanguageAndClock();
    stopTimer (kBusAnswerTimer);
    statusIcon.reset();
    xembedIcon.reset();
    if (!started)
        return;
    if (terminationSignals != nullptr)
        zov::sarvik::StopQuittingOnTerminationSignals (*terminationSignals);
    // A download under way is cancelled (its thread waited for a short bound at most); the
    // mouse manager ends on the device worker, after the running job, and the worker stops
    // before the library goes, each within a bound.
    manifestFetch.Cancel();
    mainWindow.reset();
    zov::sarvik::WaitForInterfaceFont();
    const bool deviceWorkEnded = zov::SarvikMouseManager::EndWithWorker (zov::MouseWork::GetInstance(),
                                                                         kShutdownIdleWaitMs, kShutdownStopWaitMs);
    if (!deviceWorkEnded)
        QZ_LOG_WARNING ("Ending with device work still running: nothing is freed under it");
    zov::ShutdownLogging();
    if (trayExitEvent != nullptr)
    {
        trayExitEvent->Set();
        trayExitEvent.reset();
    }
    // The device library and what the job holds are freed after shutdown: not under a call that
    // still runs.
    if (!deviceWorkEnded)
        std::_Exit (getApplicationReturnValue());
}

void QzGamingTrayApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    if (zov::tray::IsCloseCommand (commandLine.toStdString()))
        systemRequestedQuit();
}

void QzGamingTrayApplication::systemRequestedQuit()
{
    quit();
}

void QzGamingTrayApplication::resumed()
{
    // A running check (its download, or its box open) re-arms the timer itself.
    if (checkRunning)
        return;
    if (!zov::sarvik::GetAppJson().GetAutoCheckNewVersion())
        return;
    startTimer (kUpdateTimer, zov::tray::ResumeUpdateDelayMs (juce::Time::currentTimeMillis(), lastUpdateCheck,
                                                              zov::sarvik::GetVerJson().GetCheckIntervalMinutes()));
}

void QzGamingTrayApplication::timerCallback (int timerID)
{
    if (timerID == kUpdateTimer)
    {
        if (zov::sarvik::GetAppJson().GetAutoCheckNewVersion())
            checkForUpdates();
        return;
    }
    if (timerID == kBusAnswerTimer)
    {
        stopTimer (kBusAnswerTimer);
        statusIconAnswered = true;
        updateXEmbedIcon();
        return;
    }
    if (timerID != kLanguageTimer)
        return;
    checkForResume();
    pollLanguage();
}

void QzGamingTrayApplication::checkForResume()
{
    if (sleepDetector.Sample (zov::platform::MsAsleepSinceBoot()))
        resumed();
}

void QzGamingTrayApplication::pollLanguage()
{
    // mouse.json is parsed only after it was saved: a full one takes milliseconds to read.
    if (!mouseJsonChange.Changed())
        return;
    const auto current = zov::sarvik::GetUserLocaleName();
    if (current != language)
    {
        zov::sarvik::LoadTranslations();
        language = current;
        if (statusIcon != nullptr)
            statusIcon->refreshTexts();
    }
}

void QzGamingTrayApplication::startStatusIcon()
{
    // Most desktops list icons over the session bus; the XEmbed area serves where no watcher runs.
    statusIcon = std::make_unique<zov::StatusNotifierIcon> (trayIcon->getIconImage());
    statusIcon->onMenuCommand = [this] (int command) { onTrayMenuCommand (command); };
    statusIcon->onContextMenu = [this] (juce::Point<int> at)
    {
        // Hosts that do not know the point send the origin: the menu opens at the mouse then.
        if (trayIcon != nullptr)
            trayIcon->showMenu (at.isOrigin() ? juce::Rectangle<int>() : juce::Rectangle<int> (at.x, at.y, 1, 1));
    };
    statusIcon->onRegistrationChanged = [this] (bool)
    {
        statusIconAnswered = true;
        stopTimer (kBusAnswerTimer);
        updateXEmbedIcon();
    };
    if (!statusIcon->start())
        statusIcon.reset();
    else if (!statusIconAnswered)
        startTimer (kBusAnswerTimer, 5000); // quick unless the desktop's watcher hangs
}

void QzGamingTrayApplication::updateXEmbedIcon()
{
    if (xembedIcon == nullptr)
        return;
    // Listed over the bus, or the bus's first answer still to come.
    const bool overBus = statusIcon != nullptr && (statusIcon->isRegistered() || !statusIconAnswered);
    xembedIcon->SetWanted (!overBus);
}

void QzGamingTrayApplication::onTrayMenuCommand (int command)
{
    switch (command)
    {
        case zov::kTrayQuit:
            systemRequestedQuit();
            break;
        case zov::kTrayOpenSettings:
            launchSettingsProgram();
            break;
        case zov::kTrayCheckUpdates:
            checkForUpdatesInteractively();
            break;
        default:
            break;
    }
}

void QzGamingTrayApplication::launchSettingsProgram()
{
    seams.startProgram (settingsProgram, {});
}

bool QzGamingTrayApplication::launchSettingsProgramForUpdate()
{
    if (!zov::tray::IsRunnableProgramFile (settingsProgram.getFullPathName().toStdString()))
        return false;
    return seams.startProgram (settingsProgram, {"--do-ota"});
}

int QzGamingTrayApplication::checkIntervalMs() const
{
    return zov::tray::UpdateCheckIntervalMs (zov::sarvik::GetVerJson().GetCheckIntervalMinutes());
}

bool QzGamingTrayApplication::isNetworkAlive()
{
    return seams.isNetworkAlive();
}

void QzGamingTrayApplication::reportLater (UpdateCheckDone done, UpdateCheckReport report)
{
    if (!done)
        return;
    juce::MessageManager::callAsync (
        [weak = std::weak_ptr<bool> (alive), done = std::move (done), report]
        {
            if (const auto living = weak.lock(); living != nullptr && *living)
                done (report);
        });
}

void QzGamingTrayApplication::checkForUpdates (UpdateCheckDone done)
{
    // One check at a time: asked for while another downloads or asks, it waits for that one's end.
    if (checkRunning)
    {
        if (done)
            toldOfCheck.push_back (std::move (done));
        return;
    }
    if (!isNetworkAlive())
    {
        QZ_LOG_WARNING ("No internet connection available!");
        reportLater (std::move (done), {UpdateCheckEnd::NoNetwork});
        return;
    }
    stopTimer (kUpdateTimer);
    lastUpdateCheck = juce::Time::currentTimeMillis();
    checkRunning = true;
    if (done)
        toldOfCheck.push_back (std::move (done));
    // The download runs on the check's own thread; the message thread goes on meanwhile.
    const bool started =
        manifestFetch.Start (zov::sarvik::GetVerJson().GetSwJsonURL(), getApplicationVersion(), seams.download,
                             [this] (zov::sarvik::UpdateCheck check) { manifestJudged (std::move (check)); });
    if (!started)
        manifestJudged (zov::sarvik::UpdateCheck());
}

void QzGamingTrayApplication::manifestJudged (zov::sarvik::UpdateCheck check)
{
    if (check.outcome != zov::sarvik::UpdateCheckOutcome::Newer)
    {
        startTimer (kUpdateTimer, checkIntervalMs());
        checkEnded ({check.Checked() ? UpdateCheckEnd::Latest : UpdateCheckEnd::NotChecked, check.outcome});
        return;
    }

    // The check runs on until the question is answered; an answer that comes after the tray is
    // gone finds nothing to do.
    seams.confirm (TRANS ("SARVIK Wireless Mouse K5"),
                   TRANS ("A new version of SARVIK Wireless Mouse K5 is available. Would you like to update it?"),
                   [this, weak = std::weak_ptr<bool> (alive)] (bool accepted)
                   {
                       if (const auto living = weak.lock(); living == nullptr || !*living)
                           return;
                       updateAnswered (accepted,
                                       [this, accepted] (bool handedOver)
                                       {
                                           checkEnded ({!accepted    ? UpdateCheckEnd::Declined
                                                        : handedOver ? UpdateCheckEnd::HandedOver
                                                                     : UpdateCheckEnd::HandOverFailed,
                                                        zov::sarvik::UpdateCheckOutcome::Newer});
                                       });
                   });
}

void QzGamingTrayApplication::checkEnded (const UpdateCheckReport& report)
{
    checkRunning = false;
    // Told after the check is over, so any of them may start the next one.
    for (auto& done : std::exchange (toldOfCheck, {}))
        done (report);
}

void QzGamingTrayApplication::updateAnswered (bool accepted, std::function<void (bool handedOver)> done)
{
    if (!accepted)
    {
        startTimer (kUpdateTimer, checkIntervalMs());
        QZ_LOG_INFO ("User choose to not update");
        return done (false);
    }

    // Close the settings program only when the new one can be started.
    if (!zov::tray::IsRunnableProgramFile (settingsProgram.getFullPathName().toStdString()))
    {
        QZ_LOG_ERROR ("Cannot start the update: {} is missing or not a program", settingsProgram);
        startTimer (kUpdateTimer, checkIntervalMs());
        return done (false);
    }
    // The running settings program sees the pulse and ends; the new one starts once the pulse is
    // over, so it does not hand its line to the one that is ending.
    zov::tray::PulseTrayExitEvent (trayExitEvent, exitEventPulseMs,
                                   [this, weak = std::weak_ptr<bool> (alive), done = std::move (done)]
                                   {
                                       if (const auto living = weak.lock(); living == nullptr || !*living)
                                           return;
                                       if (launchSettingsProgramForUpdate())
                                       {
                                           QZ_LOG_INFO ("Launch WvGamingUI.exe to perform upgrade");
                                           return done (true);
                                       }
                                       QZ_LOG_ERROR ("Cannot start {} for the update", settingsProgram);
                                       startTimer (kUpdateTimer, checkIntervalMs());
                                       done (false);
                                   });
}

void QzGamingTrayApplication::checkForUpdatesInteractively()
{
    const auto title = TRANS ("SARVIK Wireless Mouse K5");
    if (!isNetworkAlive())
    {
        seams.message (title, TRANS ("Your PC is not connected to Internet. Please check your Internet connection."));
        return;
    }
    // Told once the check has ended: the latest version, or why no check took place. A newer
    // version's question is the check's own.
    checkForUpdates (
        [this, title] (const UpdateCheckReport& report)
        {
            const auto text = report.end == UpdateCheckEnd::Latest || report.end == UpdateCheckEnd::NotChecked
                                  ? zov::sarvik::DescribeUpdateCheck (report.outcome)
                                  : juce::String();
            if (text.isNotEmpty())
                seams.message (title, text);
        });
}
} // namespace zov::tray

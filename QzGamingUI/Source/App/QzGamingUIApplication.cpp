#include "QzGamingUIApplication.h"

#include "MainWindow.h"
#include "UiScale.h"
#include <Home/HomeArt.h>

#include <Controls/Boxes.h>
#include <Controls/ControlPictures.h>

#include <Common/Interface/InterfaceFont.h>
#include <Common/Logging/Logging.h>
#include <Common/Mouse/MouseWork.h>
#include <Common/Mouse/SarvikMouseManager.h>
#include <Common/Platform/Folders.h>
#include <Common/Settings/Utf8Text.h>
#include <Common/Settings/VerJson.h>
#include <Common/System/MessageThreadRule.h>
#include <Common/System/QuitOnTermination.h>
#include <Common/X11/WindowActivation.h>
#include <MainSettings/FirmwareUpgrader.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace zov
{
namespace
{
// A forwarded line is another process's bytes.
juce::String ForwardedText (const std::string& line)
{
    return zov::sarvik::TextFromUtf8 (line.data(), line.size());
}
} // namespace

QzGamingUIApplication::QzGamingUIApplication (zov::platform::TerminationSignals& signals)
    : terminationSignals (signals)
{
    platform.showAgreement = [this] (std::function<void (bool)> answered)
    {
        AfterFontAndScale (
            [answered = std::move (answered)]() mutable
            {
                zov::applyUiScale();
                zov::ShowPrivacyAgreement (std::move (answered));
            });
    };
}

QzGamingUIApplication::~QzGamingUIApplication() = default;

void QzGamingUIApplication::AfterFontAndScale (std::function<void()> then)
{
    zov::sarvik::AfterInterfaceFont ([then = std::move (then)]() mutable
                                     { zov::DisplaySeam::AfterLauncherQuery (std::move (then)); });
}

const juce::String QzGamingUIApplication::getApplicationName()
{
    return TRANS ("SARVIK Wireless Mouse K5");
}

const juce::String QzGamingUIApplication::getApplicationVersion()
{
    const auto version = zov::sarvik::GetVerJson().GetAppVersion();
    return version.isNotEmpty() ? version : juce::String (zov::sarvik::kFallbackAppVersion);
}

void QzGamingUIApplication::initialise (const juce::String& commandLine)
{
    zov::sarvik::QuitOnTerminationSignals (terminationSignals);

    // Without a private runtime folder there is no instance channel: say so, never "a second
    // instance".
    std::string runtimeProblem;
    if (!zov::platform::RuntimeFolder (runtimeProblem))
    {
        QZ_LOG_ERROR ("WvGamingUI: {}", runtimeProblem);
        setApplicationReturnValue (1);
        quit();
        return;
    }

    // Lines forwarded by later starts reach the message thread, and wait there until this ends.
    // The user opened the software again: what it shows comes back at once, whatever the line
    // waits for, unless the line ends the program.
    const bool first = instance->TryAcquire (
        [this] (const std::string& line)
        {
            {
                std::lock_guard<std::mutex> lock (forwardedLock);
                forwardedLines.push_back (line);
            }
            const bool closes = zov::StartupOptions::Parse (ForwardedText (line)).close;
            juce::MessageManager::callAsync (
                [this, closes]
                {
                    if (!closes)
                        BringWindowBack();
                    RunForwardedLines();
                });
        });
    if (!first)
    {
        QZ_LOG_WARNING ("Abort second instance create.");
        instance->Forward (commandLine.toStdString());
        quit();
        return;
    }

    // What the first window needs and can be had without it is made on other cores while the
    // start-up checks run: the home page's backdrop (its largest picture), the interface font
    // and the launcher's DPI.
    zov::HomeArt::DrawAhead (zov::HomePicture::Background);
    zov::sarvik::LoadInterfaceFontAhead();
    zov::DisplaySeam::QueryLauncherAhead();
    const auto options = zov::StartupOptions::Parse (commandLine);
    startup.Run (options, [this, options] (zov::StartupSequence::Outcome outcome) { Started (options, outcome); });
    // A start that pauses (for the background program or the tray) makes the toolkit's desktop
    // meanwhile, in a message of its own: its displays are then ready when the window is built,
    // and the dark-mode setting, which the toolkit asks of a helper program on a thread of its own
    // and receives by message, has had the pause to come in.
    juce::MessageManager::callAsync (
        [this]
        {
            if (!initialised && !quitting && !closingBeforeWindow)
                juce::Desktop::getInstance();
        });
}

void QzGamingUIApplication::Started (const zov::StartupOptions& options, zov::StartupSequence::Outcome outcome)
{
    // A forwarded "--close" ended the start while it waited for an answer (the agreement, the
    // factory-reset question): no window is built; that line quits once it is done.
    if (closingBeforeWindow)
        return;
    if (outcome == zov::StartupSequence::Outcome::Quit)
    {
        setApplicationReturnValue (startup.ExitStatus());
        quit();
        return;
    }
    watcher = std::make_unique<zov::TrayExitWatcher> (
        []
        {
            juce::MessageManager::callAsync (
                []
                {
                    if (auto* app = getInstance())
                        app->systemRequestedQuit();
                });
        });
    watcher->Start();
    // In a message of its own: after the toolkit's desktop (posted at the start) when the start
    // ran through without a pause.
    AfterFontAndScale (
        [this, launchMainSetting = options.launchMainSetting]
        {
            // A forwarded "--close" came meanwhile (it quits once done).
            if (closingBeforeWindow || quitting || mainWindow != nullptr)
                return;
            mainWindow = std::make_unique<MainWindow> (getApplicationName(), launchMainSetting);
            QZ_LOG_WARNING ("MainWindow created");

            initialised = true;
            RunForwardedLines();
        });
}

void QzGamingUIApplication::BringWindowBack()
{
    if (quitting || closingBeforeWindow)
        return;
    // The window, then the box open over it (before the window is built: the agreement alone).
    std::vector<unsigned long> windows;
    for (juce::Component* shown :
         {static_cast<juce::Component*> (mainWindow.get()), static_cast<juce::Component*> (zov::Boxes::Current())})
        if (shown != nullptr && shown->isVisible())
            if (auto* peer = shown->getPeer())
                windows.push_back ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
    if (windows.empty())
        return;
    QZ_LOG_INFO ("Opened again: the window comes back");
    zov::x11::BringBack (windows);
}

void QzGamingUIApplication::RunForwardedLines()
{
    // One line at a time: a line waiting for its question (or its software update) holds the
    // later ones.
    if (forwardedLineRunning && !quitting)
        QZ_LOG_INFO ("A forwarded line waits until the one before it has ended.");
    while (!forwardedLineRunning && !quitting)
    {
        std::string line;
        {
            std::lock_guard<std::mutex> lock (forwardedLock);
            // Until the window is built only a line that ends the program runs; the others wait
            // for the window.
            auto next = forwardedLines.begin();
            if (!initialised)
                next = std::find_if (forwardedLines.begin(), forwardedLines.end(),
                                     [] (const std::string& l)
                                     { return zov::StartupOptions::Parse (ForwardedText (l)).close; });
            if (next == forwardedLines.end())
                return;
            line = std::move (*next);
            forwardedLines.erase (next);
        }
        if (!initialised)
            closingBeforeWindow = true;
        anotherInstanceStarted (ForwardedText (line));
    }
}

void QzGamingUIApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    forwardedLineRunning = true;
    const auto options = zov::StartupOptions::Parse (commandLine);
    startup.HandleForwarded (options,
                             [this, update = options.doOta] (bool quitNow) { ForwardedLineDone (quitNow, update); });
}

void QzGamingUIApplication::ForwardedLineDone (bool quitNow, bool update)
{
    forwardedLineRunning = false;
    bool linesWait = false;
    {
        std::lock_guard<std::mutex> lock (forwardedLock);
        linesWait = !forwardedLines.empty();
    }
    // The program ends after the last software update asked for: one forwarded meanwhile runs
    // first.
    if (quitNow && !(update && linesWait))
    {
        quitting = true;
        systemRequestedQuit();
        return;
    }
    // Lines that came while its question was open go on; posted, since this may run inside
    // RunForwardedLines.
    juce::MessageManager::callAsync ([this] { RunForwardedLines(); });
}

void QzGamingUIApplication::systemRequestedQuit()
{
    // A firmware update holds the end until the updater has returned (the image it reads and the
    // mouse it writes are not left half-way); it quits then by itself.
    if (zov::FirmwareUpgrader::DeferQuitWhileUpdating ([] { quit(); }))
        return;
    quit();
}

void QzGamingUIApplication::shutdown()
{
    QZ_LOG_INFO ("QzGamingUIApplication::shutdown");
    zov::MessageLoopEnded();
    // A start from now on is the first instance and opens its own window; a line forwarded to
    // this one would never be handled.
    instance.reset();
    initialised = false;
    // An update cut short removes its folder and says so; its boxes answer nothing any more.
    platform.AbortSoftwareUpdate();
    mainWindow.reset();
    // The pages just closed may have queued the mouse's saved lighting: let it reach the mouse,
    // then end the mouse manager on the worker and stop it before the device library goes, each
    // within a bound, for a mouse that does not answer.
    deviceWorkAbandoned = !zov::SarvikMouseManager::EndWithWorker (zov::MouseWork::GetInstance(), kShutdownIdleWaitMs,
                                                                   kShutdownStopWaitMs);
    zov::ControlPictures::FinishDrawingAhead();
    zov::sarvik::WaitForInterfaceFont();
    zov::DisplaySeam::FinishLauncherQuery();
    // ui-exit first, then the watcher ends, then its events are closed.
    if (watcher != nullptr)
        watcher->Stop();
    watcher.reset();
    platform.StopWaitingForLogFolder();
    zov::sarvik::StopQuittingOnTerminationSignals (terminationSignals);
    if (deviceWorkAbandoned)
        QZ_LOG_WARNING ("Ending with device work still running: nothing is freed under it");
    zov::ShutdownLogging();
    // The device library and what the job holds are freed after shutdown: a process whose device
    // call is still running ends here, without them being freed.
    if (deviceWorkAbandoned)
        std::_Exit (getApplicationReturnValue());
}
} // namespace zov

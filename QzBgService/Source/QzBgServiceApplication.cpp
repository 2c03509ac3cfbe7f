#include "QzBgServiceApplication.h"

#include "AppDataFolder.h"
#include "CloseEventWatcher.h"
#include "InstanceRule.h"
#include "Portable/MediumLaunch.h"

#include <Common/Logging/Logging.h>
#include <Common/Platform/Folders.h>
#include <Common/Platform/Sessions.h>
#include <Common/Settings/VerJson.h>
#include <Common/System/MessageThreadRule.h>
#include <Common/System/Processes.h>
#include <Common/System/QuitOnTermination.h>
#include <Common/System/UserFolders.h>
#include <Common/X11/DisplayCheck.h>

#include <cstdio>
#include <system_error>
#include <unistd.h>

namespace zov::bg
{
bool HasCloseOption (const juce::String& commandLine)
{
    return commandLine.containsIgnoreCase ("--close");
}

QzBgServiceApplication::~QzBgServiceApplication()
{
    mainWindow.reset();
}

const juce::String QzBgServiceApplication::getApplicationName()
{
    return "WvBgService";
}

const juce::String QzBgServiceApplication::getApplicationVersion()
{
    const auto version = sarvik::GetVerJson().GetAppVersion();
    return version.isNotEmpty() ? version : juce::String ("1.5.83");
}

bool QzBgServiceApplication::moreThanOneInstanceAllowed()
{
    return true; // our own channel decides, in TakeInstance
}

bool QzBgServiceApplication::TakeInstance (const juce::String& commandLine)
{
    const bool allowed = allowInstanceInThisSession();
    auto session = platform::GetSessions().SessionOfProcess ((platform::ProcessId)::getpid());
    if (session == platform::kNoSession)
        session = 0;
    instance = std::make_unique<platform::SingleInstance> ("WvBgService-" + std::to_string (session));
    const bool first = instance->TryAcquire (
        [] (const std::string& line)
        {
            juce::MessageManager::callAsync (
                [text = juce::String::fromUTF8 (line.c_str())]
                {
                    if (auto* app = juce::JUCEApplicationBase::getInstance())
                        app->anotherInstanceStarted (text);
                });
        });
    if (first || allowed)
        return true;
    // A running instance that is busy (or stopped for a while) is asked again; a line it never
    // takes is said, and "--close" then fails, so a caller (the service's code 203) sees it.
    if (!platform::ForwardPersistently (*instance, commandLine.toStdString()))
    {
        std::fprintf (stderr, "WvBgService: the running instance did not take \"%s\"\n", commandLine.toRawUTF8());
        setApplicationReturnValue (1);
    }
    return false;
}

void QzBgServiceApplication::initialise (const juce::String& commandLine)
{
    if (terminationSignals != nullptr)
        sarvik::QuitOnTerminationSignals (*terminationSignals);
    // Its instance lock lives in the private runtime folder: never run on without it.
    std::string runtimeProblem;
    if (!platform::RuntimeFolder (runtimeProblem))
    {
        QZ_LOG_ERROR ("WvBgService: {}", runtimeProblem);
        setApplicationReturnValue (1);
        quit();
        return;
    }
    if (!TakeInstance (commandLine))
    {
        quit();
        return;
    }
    // 1. A lone "--close" ends at once, leaving no folder, log or tray behind.
    if (HasCloseOption (commandLine))
    {
        systemRequestedQuit();
        return;
    }
    // 2. - 4. The data folder, then the log inside it: the preparation's lines are kept until
    // the folder is final, so its failures reach the log file too.
    const auto q = sarvik::GetUserDataSubFolder ("Q");
    if (q != juce::File())
        InitLoggingDeferred (q.getChildFile ("WvBgService.log"), "WvBgService");
    else
        InitLoggingWithoutFile();
    // The preparation waits up to 10 s for the settings lock (a program saving its settings) and
    // then copies the folder: on a thread of its own, so that the message loop answers meanwhile
    // (a forwarded "--close", the system's end). The rest follows by message.
    try
    {
        preparation = std::thread (
            [this, q, living = std::weak_ptr<bool> (alive)]
            {
                SetThreadName ("Data folder");
                const auto prepared = prepareAppDataFolder();
                juce::MessageManager::callAsync (
                    [this, q, prepared, living]
                    {
                        if (living.lock() != nullptr)
                            Prepared (q, prepared);
                    });
            });
    }
    catch (const std::system_error& e)
    {
        QZ_LOG_ERROR ("No thread for the data folder's preparation ({}): the program ends", e.what());
        setApplicationReturnValue (1);
        quit();
    }
}

void QzBgServiceApplication::Prepared (const juce::File& q, PrepareResult prepared)
{
    folderSettled = platform::NamedEvent::Create (sarvik::kDataFolderSettledEventName, platform::EventReset::Manual);
    if (prepared != PrepareResult::Failed && q != juce::File())
    {
        q.createDirectory();
        OpenDeferredLogFile();
    }
    else
    {
        InitLoggingWithoutFile();
    }
    // 5. The tray, when none runs at the console (whole names: "Tray" is not the tray). Without
    // a display (started headless, or the session's display gone) the tray could not show: this
    // program still prepares the folder and waits for its close, but starts no tray.
    if (!sarvik::IsProgramRunningInSession ("WvGamingTray.exe", sarvik::GetActiveConsoleSessionId()))
    {
        if (const auto problem = x11::DisplayProblem ("WvBgService"); !problem.empty())
            QZ_LOG_WARNING ("{}: the tray is not started", problem);
        else
            launchTrayProgram();
    }
    // 6. - 7.
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
    watchCloseEvent (
        []
        {
            juce::MessageManager::callAsync (
                []
                {
                    if (auto* app = juce::JUCEApplicationBase::getInstance())
                        app->systemRequestedQuit();
                });
        });
}

void QzBgServiceApplication::shutdown()
{
    MessageLoopEnded();
    // A preparation under way ends by its own bound (the lock's wait, then the copy); its
    // message is dropped.
    alive.reset();
    if (preparation.joinable())
    {
        ExpectOffMessageThread ("the data folder preparation's join");
        preparation.join();
    }
    if (terminationSignals != nullptr)
        sarvik::StopQuittingOnTerminationSignals (*terminationSignals);
    mainWindow.reset();
    folderSettled.reset();
    instance.reset();
    ShutdownLogging();
}

void QzBgServiceApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    if (HasCloseOption (commandLine))
        systemRequestedQuit();
}

void QzBgServiceApplication::systemRequestedQuit()
{
    quit();
}
} // namespace zov::bg

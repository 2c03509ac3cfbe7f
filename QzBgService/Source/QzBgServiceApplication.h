#pragma once

#include "AppDataFolder.h"
#include "MainWindow.h"

#include <Common/Platform/NamedEvent.h>
#include <Common/Platform/SingleInstance.h>
#include <Common/Platform/TerminationSignals.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <thread>

namespace zov::bg
{
// The background program: prepares the console user's data folder, starts the tray when none
// runs in the console session, then waits hidden until the close event, a forwarded "--close"
// or the system ends it. One instance per session: a second start hands its command line to the
// first through our own single-instance channel (the toolkit's does not hand over on Linux).
class QzBgServiceApplication final : public juce::JUCEApplication
{
public:
    explicit QzBgServiceApplication (platform::TerminationSignals* signals = nullptr)
        : terminationSignals (signals)
    {
    }
    ~QzBgServiceApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

private:
    // True when this process goes on; false when it handed its command line over.
    bool TakeInstance (const juce::String& commandLine);

    platform::TerminationSignals* terminationSignals;
    std::unique_ptr<platform::SingleInstance> instance;
    std::unique_ptr<MainWindow> mainWindow;
    // After the data folder's preparation (q: the folder), on the message thread: the log file,
    // the settled event, the tray, the hidden window and the close event's watch.
    void Prepared (const juce::File& q, PrepareResult prepared);

    // Held from the end of the data folder's preparation: this program rebuilds it no more.
    std::unique_ptr<platform::NamedEvent> folderSettled;
    // The preparation's thread; what it posts runs only while `alive` is held.
    std::thread preparation;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

// "--close" anywhere in the command line, letter case ignored.
bool HasCloseOption (const juce::String& commandLine);
} // namespace zov::bg

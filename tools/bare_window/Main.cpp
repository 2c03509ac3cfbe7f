// bare_window [--hidden] [--width W] [--height H]: the smallest JUCE program with one window,
// the yardstick that start-up time and memory of our programs are compared with. --hidden
// starts the application without showing the window. SIGTERM or SIGHUP ends it.
#include <Common/Platform/TerminationSignals.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
zov::platform::TerminationSignals* terminationSignals = nullptr;

int OptionValue (const juce::StringArray& args, const juce::String& name, int fallback)
{
    const int i = args.indexOf (name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1].getIntValue() : fallback;
}

class BareApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "bare_window"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        // Only the platform layer, so the yardstick carries none of our core.
        juce::LinuxEventLoop::registerFdCallback (terminationSignals->Descriptor(),
                                                  [this] (int)
                                                  {
                                                      if (terminationSignals->Drain())
                                                          systemRequestedQuit();
                                                  });
        const auto args = getCommandLineParameterArray();
        window = std::make_unique<juce::DocumentWindow> ("bare_window", juce::Colour (0xFF161616), 0);
        window->setUsingNativeTitleBar (false);
        window->setSize (OptionValue (args, "--width", 1280), OptionValue (args, "--height", 720));
        window->setTopLeftPosition (0, 0);
        window->setVisible (!args.contains ("--hidden"));
    }

    void shutdown() override
    {
        window.reset();
        juce::LinuxEventLoop::unregisterFdCallback (terminationSignals->Descriptor());
    }

private:
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

int main (int argc, char* argv[])
{
    zov::platform::TerminationSignals signals;
    terminationSignals = &signals;
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new BareApplication(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}

// control_gallery: one window with every custom control.
#include "GalleryComponent.h"

class GalleryApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Control gallery"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    // The window shows itself in its constructor, so creating it is all that startup needs.
    void initialise (const juce::String&) override { window = std::make_unique<Window>(); }

    void shutdown() override { window.reset(); }

private:
    class Window : public juce::DocumentWindow
    {
    public:
        Window()
            : juce::DocumentWindow ("Control gallery", juce::Colour (0xFF161616), juce::DocumentWindow::allButtons)
        {
            setUsingNativeTitleBar (true);
            // Passing true makes the window own the gallery and resize to the gallery's size, so
            // the next line centres the window at that size.
            setContentOwned (new GalleryComponent(), true);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        // Closing the window asks the application to quit; shutdown then destroys the window
        // through the unique_ptr.
        void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
    };

    std::unique_ptr<Window> window;
};

START_JUCE_APPLICATION (GalleryApplication)

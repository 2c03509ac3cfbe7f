#include "LowBatteryOSD.h"
#include "NoticeWindow.h"

#include <Common/Interface/Language.h>
#include <Common/Interface/SarvikAssetManager.h>

namespace zov
{
namespace
{
// The interface face has no bold style, and the toolkit would fall back to a face without CJK
// glyphs for one: bold texts are drawn twice, half a pixel apart, in the regular face.
juce::Font ProgramFont (float height)
{
    return sarvik::SarvikAssetManager::GetInstance()->GetFont (height);
}

void DrawText (juce::Graphics& g, const juce::String& text, float height, bool bold, juce::Colour colour,
               juce::Justification justification, juce::Rectangle<int> area)
{
    juce::AttributedString string;
    string.setWordWrap (juce::AttributedString::byWord);
    string.setLineSpacing (0.0f);
    string.setJustification (justification);
    string.append (text, ProgramFont (height), colour);
    juce::TextLayout layout;
    layout.createLayout (string, (float) area.getWidth());
    const auto box = area.toFloat();
    layout.draw (g, box);
    if (bold)
        layout.draw (g, box.translated (0.5f, 0.0f));
}

juce::Rectangle<int> ToRect (const tray::Box& b)
{
    return {b.x, b.y, b.width, b.height};
}

tray::Box MainWorkArea()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getPrimaryDisplay();
    if (display == nullptr && !displays.displays.isEmpty())
        display = &displays.displays.getReference (0);
    if (display == nullptr)
        return {0, 0, 420, 210};
    const auto area = display->userArea;
    return {area.getX(), area.getY(), area.getWidth(), area.getHeight()};
}
} // namespace

void LowBatteryOSD::TextButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                 const juce::Colour&, bool, bool down)
{
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (down ? 0x33 : 0x19)));
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), 20.0f);
}

juce::Font LowBatteryOSD::TextButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return ProgramFont (24.0f);
}

void LowBatteryOSD::TextButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    DrawText (g, button.getButtonText(), getTextButtonFont (button, button.getHeight()).getHeight(), true,
              juce::Colour (0xFF254FF7u), juce::Justification::centred, button.getLocalBounds());
}

LowBatteryOSD::LowBatteryOSD()
{
    gotIt.setButtonText (TRANS ("Got it"));
    gotIt.setLookAndFeel (&buttonLookAndFeel);
    gotIt.onClick = [this] { fadeOut (kGotItFadeMs); };
    addAndMakeVisible (gotIt);

    setName ("LowBatteryOSD");
    setOpaque (false);
    setBounds (ToRect (tray::PlaceOsd (MainWorkArea())));
    setVisible (false);
    // On the desktop only while shown (a native window costs memory while hidden).
}

LowBatteryOSD::~LowBatteryOSD()
{
    stopTimer();
    animator.cancelAllAnimations (false);
    gotIt.setLookAndFeel (nullptr);
}

void LowBatteryOSD::setMessage (const juce::String& text)
{
    const std::lock_guard<std::mutex> lock (messageLock);
    message = text;
}

juce::String LowBatteryOSD::getMessage() const
{
    const std::lock_guard<std::mutex> lock (messageLock);
    return message;
}

void LowBatteryOSD::showAsync()
{
    juce::WeakReference<LowBatteryOSD> weak (this);
    juce::MessageManager::callAsync (
        [weak]
        {
            if (auto* box = weak.get())
                box->show();
        });
}

void LowBatteryOSD::show()
{
    ++fadeGeneration; // a fade in progress no longer hides the box
    animator.cancelAllAnimations (false);
    if (getAlpha() != 1.0f)
        setAlpha (1.0f);
    if (!isOnDesktop())
    {
        // Above other windows, but never activated: raising an always-on-top window that is on
        // the desktop asks the window manager to activate it, so the flag goes first.
        setAlwaysOnTop (true);
        addToDesktop (0);
        if (auto* peer = getPeer())
            tray::MarkAsNotice (*peer);
    }
    setVisible (true);
    repaint();
    startTimer (kShowMs);
}

void LowBatteryOSD::timerCallback()
{
    stopTimer();
    fadeOut (kFadeMs);
}

void LowBatteryOSD::fadeOut (int milliseconds)
{
    const int generation = ++fadeGeneration;
    animator.animateComponent (this, getBounds(), 0.0f, milliseconds, false, 0.0, 0.0);
    juce::WeakReference<LowBatteryOSD> weak (this);
    juce::Timer::callAfterDelay (milliseconds + 50,
                                 [weak, generation]
                                 {
                                     auto* box = weak.get();
                                     if (box != nullptr && box->fadeGeneration == generation)
                                         box->hide();
                                 });
}

void LowBatteryOSD::hide()
{
    setVisible (false);
    removeFromDesktop();
    // The toolkit leaves the unmap request in its queue to the X server until its next round
    // trip, and an idle tray makes none for minutes: ask for one (the pointer position).
    juce::Desktop::getInstance().getMousePosition();
}

bool LowBatteryOSD::isFading() const
{
    return animator.isAnimating (const_cast<LowBatteryOSD*> (this));
}

void LowBatteryOSD::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);

    const auto black = juce::Colours::black;
    DrawText (g, TRANS ("SARVIK Wireless Mouse K5"), 18.0f, true, black.withAlpha ((juce::uint8) 0x66),
              juce::Justification::bottomLeft, ToRect (layout.title));
    DrawText (g, TRANS ("Mouse Low Battery"), 21.0f, true, black.withAlpha ((juce::uint8) 0xE6),
              juce::Justification::centredLeft, ToRect (layout.heading));
    DrawText (g, getMessage(), 21.0f, false, black.withAlpha ((juce::uint8) 0x99), juce::Justification::centredLeft,
              ToRect (layout.notice));
}

void LowBatteryOSD::resized()
{
    const bool chinese = sarvik::GetUserLocaleName() == "zh-CN";
    const float noticeWidth = ProgramFont (21.0f).getStringWidthFloat (getMessage());
    layout = tray::ComputeOsdLayout (getWidth(), getHeight(), chinese, noticeWidth);
    gotIt.setBounds (ToRect (layout.button));
}
} // namespace zov

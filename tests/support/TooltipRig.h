#pragma once

// What the tooltip tests share: an area with a tipped child, a second child (untipped unless a
// test gives it a tip) and a plain one below; a look at whether a tooltip window's timer runs; and
// a message loop run until a condition holds.
#include "MessagePump.h"
#include "UiDriver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qztest
{
struct TippedArea : juce::Component
{
    TippedArea()
    {
        setWantsKeyboardFocus (true);
        tipped.setTooltip ("Left button");
        tipped.setBounds (20, 20, 80, 40);
        addAndMakeVisible (tipped);
        other.setBounds (120, 20, 60, 40);
        addAndMakeVisible (other);
        plain.setBounds (20, 80, 160, 30);
        addAndMakeVisible (plain);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    juce::Label tipped, other, plain;
};

// The window's timer is a private base; a C-style cast may name it (the language allows it for
// exactly this conversion), which the tests need to see whether the window polls.
inline bool Polls (juce::TooltipWindow& window)
{
    return ((juce::Timer&) window).isTimerRunning();
}

} // namespace qztest

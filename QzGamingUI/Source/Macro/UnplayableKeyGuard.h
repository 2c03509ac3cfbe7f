#pragma once

#include "Controls/Prompter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// A recorder's refusal of keys the mouse cannot play: they are refused as they are pressed, the
// user is told which key it was, and the recording goes on without it.
class UnplayableKeyGuard
{
public:
    // True when the key may be recorded. Otherwise false, and the user is told through the
    // prompter; keys arriving while that box is open are dropped without a second box.
    bool Admit (int virtualKey, juce::Component& recorder, Prompter& prompter);

    // The text of the refusal for a key.
    static juce::String DescribeRefusal (int virtualKey);

private:
    bool telling = false;
};
} // namespace zov

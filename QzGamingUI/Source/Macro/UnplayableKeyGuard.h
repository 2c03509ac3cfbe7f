#pragma once

#include <Controls/Prompter.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zov
{
// A recorder's refusal of keys the mouse cannot play: they are refused as they are pressed, the
// user is told which key it was, and the recording goes on without it.
class UnplayableKeyGuard
{
public:
    // True when the key may be recorded. Otherwise false, and the user is told through the
    // prompter; keys arriving while that box is open are dropped without a second box.
    // `releaseKeyboard` runs before the box opens (the keys that answer it must reach it) and
    // `boxClosed` once it is answered, while the recorder lives.
    bool Admit (int virtualKey, juce::Component& recorder, Prompter& prompter, std::function<void()> releaseKeyboard,
                std::function<void()> boxClosed);

    bool IsTelling() const { return telling; }

    // The text of the refusal for a key.
    static juce::String DescribeRefusal (int virtualKey);

private:
    bool telling = false;
};
} // namespace zov

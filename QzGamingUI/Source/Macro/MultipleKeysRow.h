#pragma once

#include <juce_core/juce_core.h>

namespace zov
{
// One line of the key-sequence list: the key's name and the delay before it in milliseconds.
struct MultipleKeysRow
{
    juce::String text;
    int delay = 0;
};
} // namespace zov

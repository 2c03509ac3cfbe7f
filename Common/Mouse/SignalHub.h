#pragma once

#include "ListenerList.h"
#include "SarvikMouseInfo.h"

#include <array>

namespace zov
{
// The channels of the settings program's publish/subscribe hub. 1 and 12 are unused.
enum SignalChannel : int
{
    FactoryReset = 0,
    MouseConnect = 2,
    MouseDisconnect = 3,
    MouseNotification = 4,
    LightingEffectChanged = 5,
    DeviceDPIChanged = 6,
    MacroCreated = 7,
    MacroRenamed = 8,
    MacroDeleted = 9,
    MacroSavedToLocal = 10,
    MacroReplaced = 11,
};

// Process-wide publish/subscribe channels between the pages. Listeners are called synchronously
// on the publishing thread, over a snapshot: a listener may unsubscribe anything during a
// publish, and one removed before its turn is not called.
class SignalHub
{
public:
    enum class Kind
    {
        None = 0,
        MouseInfo = 1,
        TextPair = 2,
        Text = 3
    };

    static constexpr int kChannelCount = 13;

    using MouseInfoListener = std::function<void (const SarvikMouseInfo&)>;
    using TextListener = std::function<void (const juce::String&)>;
    using TextPairListener = std::function<void (const juce::String&, const juce::String&)>;

    static SignalHub& GetInstance();

    // Each returns a new key; the listener is stored only when the channel has the listener's
    // kind. An empty listener is refused and gets an empty key.
    juce::String AddMouseInfoListener (int channel, MouseInfoListener listener);
    juce::String AddTextListener (int channel, TextListener listener);
    juce::String AddTextPairListener (TextPairListener listener); // channel 8

    // Removes the key from every channel; unknown keys are ignored.
    void RemoveListener (const juce::String& key);

    void EmitMouseInfo (int channel, const SarvikMouseInfo& record);
    void EmitText (int channel, const juce::String& text);
    void EmitTextPair (const juce::String& first, const juce::String& second);

    static Kind GetChannelKind (int channel);

    SignalHub() = default;

private:
    std::array<ListenerList<const SarvikMouseInfo&>, kChannelCount> mouseInfoListeners;
    std::array<ListenerList<const juce::String&>, kChannelCount> textListeners;
    ListenerList<const juce::String&, const juce::String&> textPairListeners;
};
} // namespace zov

/*
 * Routes program-wide signals to listeners by channel number; each channel's kind decides which
 * listener list and which emit call serve it. Mouse-record and text listeners live in per-channel
 * lists indexed by the channel, while text pairs have a single list. Keys from any add call are
 * removed through one RemoveListener.
 */
#include "SignalHub.h"

namespace zov
{
SignalHub& SignalHub::GetInstance()
{
    // Built on first use and shared by every caller.
    static SignalHub hub;
    return hub;
}

SignalHub::Kind SignalHub::GetChannelKind (int channel)
{
    switch (channel)
    {
        case FactoryReset:
        case MouseConnect:
        case MouseDisconnect:
        case MouseNotification:
        case LightingEffectChanged:
        case DeviceDPIChanged:
            return Kind::MouseInfo;
        case MacroRenamed:
            return Kind::TextPair;
        case MacroCreated:
        case MacroDeleted:
        case MacroSavedToLocal:
        case MacroReplaced:
            return Kind::Text;
        default:
            return Kind::None;
    }
}

juce::String SignalHub::AddMouseInfoListener (int channel, MouseInfoListener listener)
{
    if (!listener)
        return {};
    // On a channel of another kind the listener is not stored; the fresh UUID key matches no
    // listener, so removing it later does nothing.
    if (GetChannelKind (channel) != Kind::MouseInfo)
        return juce::Uuid().toString();
    return mouseInfoListeners[(size_t) channel].Add (std::move (listener));
}

juce::String SignalHub::AddTextListener (int channel, TextListener listener)
{
    if (!listener)
        return {};
    if (GetChannelKind (channel) != Kind::Text)
        return juce::Uuid().toString();
    return textListeners[(size_t) channel].Add (std::move (listener));
}

// No channel and no empty check is made here.
juce::String SignalHub::AddTextPairListener (TextPairListener listener)
{
    return textPairListeners.Add (std::move (listener));
}

void SignalHub::RemoveListener (const juce::String& key)
{
    if (key.isEmpty())
        return;
    // Every list is tried, because the key does not record which list holds it.
    for (auto& list : mouseInfoListeners)
        list.Remove (key);
    for (auto& list : textListeners)
        list.Remove (key);
    textPairListeners.Remove (key);
}

void SignalHub::EmitMouseInfo (int channel, const SarvikMouseInfo& record)
{
    // Emitting on a channel of another kind does nothing.
    if (GetChannelKind (channel) == Kind::MouseInfo)
        mouseInfoListeners[(size_t) channel].Call (record);
}

void SignalHub::EmitText (int channel, const juce::String& text)
{
    if (GetChannelKind (channel) == Kind::Text)
        textListeners[(size_t) channel].Call (text);
}

void SignalHub::EmitTextPair (const juce::String& first, const juce::String& second)
{
    textPairListeners.Call (first, second);
}
} // namespace zov

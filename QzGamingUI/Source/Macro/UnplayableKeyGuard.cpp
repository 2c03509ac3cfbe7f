#include "UnplayableKeyGuard.h"

#include <Common/Interface/KeyCodes.h>
#include <Common/Logging/Logging.h>

namespace zov
{
juce::String UnplayableKeyGuard::DescribeRefusal (int virtualKey)
{
    auto name = sarvik::GetKeyDisplayName (virtualKey);
    if (name.isEmpty())
        name = "0x" + juce::String::toHexString (virtualKey & 0xFF).paddedLeft ('0', 2).toUpperCase();
    return TRANS ("The mouse cannot play the key \"{k}\"; it is not recorded.").replace ("{k}", name);
}

bool UnplayableKeyGuard::Admit (int virtualKey, juce::Component& recorder, Prompter& prompter,
                                std::function<void()> releaseKeyboard, std::function<void()> boxClosed)
{
    if (sarvik::CanMousePlayKey (virtualKey))
        return true;
    if (telling)
        return false;

    // The key is named in the box the user sees, never in the log.
    QZ_LOG_INFO ("A key the mouse cannot play was refused by the recorder");
    if (!prompter.Acknowledge)
        return false;
    telling = true;
    if (releaseKeyboard)
        releaseKeyboard();
    // The guard is a member of the recorder: it is alive as long as the recorder is.
    prompter.Acknowledge (
        TRANS ("Mouse Macro"), DescribeRefusal (virtualKey),
        [this, alive = juce::Component::SafePointer<juce::Component> (&recorder), boxClosed = std::move (boxClosed)]
        {
            if (alive == nullptr)
                return;
            telling = false;
            if (boxClosed)
                boxClosed();
        });
    return false;
}
} // namespace zov

#include "InterfaceFont.h"

#include <Common/System/MessageThreadRule.h>
#include <Common/System/WorkAhead.h>

#include <mutex>
#include <utility>
#include <vector>

namespace zov::sarvik
{
namespace
{
#ifndef _WIN32
WorkAhead<juce::Typeface::Ptr>& loadAhead()
{
    static WorkAhead<juce::Typeface::Ptr> ahead;
    return ahead;
}

// The installed face, opened from its file as glyphs are needed (never copied into memory
// whole); null when the system does not have it.
juce::Typeface::Ptr LoadInterfaceTypeface()
{
    const auto family = GetInterfaceTypefaceName();
    auto typeface = juce::Typeface::createSystemTypefaceFor (juce::Font (family, "Regular", 12.0f));
    if (typeface == nullptr || typeface->getName() != family)
        return nullptr;
    return typeface;
}
#endif
} // namespace

juce::String GetInterfaceTypefaceName()
{
#ifdef _WIN32
    return "Microsoft YaHei";
#else
    return "WenQuanYi Micro Hei";
#endif
}

juce::Font MakeInterfaceFont (float height)
{
#ifndef _WIN32
    // Loaded once: the collection file is large, and every control asks for the font.
    static const juce::Typeface::Ptr installed = loadAhead().Take (LoadInterfaceTypeface);
    if (installed != nullptr)
        return juce::Font (installed).withHeight (height);
#endif
    return juce::Font (GetInterfaceTypefaceName(), "Regular", height);
}

namespace
{
// What waits for the load started ahead, to run on the message thread once it has ended.
struct FontWaiters
{
    std::mutex lock;
    bool loading = false;
    std::vector<std::function<void()>> waiting;
};

FontWaiters& fontWaiters()
{
    static FontWaiters waiters;
    return waiters;
}

#ifndef _WIN32
void FontLoaded()
{
    auto& waiters = fontWaiters();
    std::lock_guard<std::mutex> guard (waiters.lock);
    waiters.loading = false;
    for (auto& then : std::exchange (waiters.waiting, {}))
        juce::MessageManager::callAsync (std::move (then));
}
#endif
} // namespace

void LoadInterfaceFontAhead()
{
#ifndef _WIN32
    auto& waiters = fontWaiters();
    // Held while starting: the load's own end waits for it, so that it cannot come first.
    std::lock_guard<std::mutex> guard (waiters.lock);
    if (loadAhead().Start ("interface font",
                           []
                           {
                               auto typeface = LoadInterfaceTypeface();
                               FontLoaded();
                               return typeface;
                           }))
        waiters.loading = true;
#endif
}

void AfterInterfaceFont (std::function<void()> then)
{
    auto& waiters = fontWaiters();
    std::lock_guard<std::mutex> guard (waiters.lock);
    if (waiters.loading)
        waiters.waiting.push_back (std::move (then));
    else
        juce::MessageManager::callAsync (std::move (then));
}

void WaitForInterfaceFont()
{
    ExpectOffMessageThread (__func__);
#ifndef _WIN32
    loadAhead().Finish();
#endif
}
} // namespace zov::sarvik

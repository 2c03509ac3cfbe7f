#include "InterfaceFont.h"

#include <Common/System/MessageThreadRule.h>
#include <Common/System/WorkAhead.h>

#include <utility>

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

void LoadInterfaceFontAhead()
{
#ifndef _WIN32
    loadAhead().Start ("interface font", LoadInterfaceTypeface);
#endif
}

void AfterInterfaceFont (std::function<void()> then)
{
#ifndef _WIN32
    loadAhead().WhenDone (std::move (then));
#else
    juce::MessageManager::callAsync (std::move (then));
#endif
}

void WaitForInterfaceFont()
{
    ExpectOffMessageThread (__func__);
#ifndef _WIN32
    loadAhead().Finish();
#endif
}
} // namespace zov::sarvik

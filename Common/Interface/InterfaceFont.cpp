#include "InterfaceFont.h"

#include <Common/System/MessageThreadRule.h>
#include <Common/System/WorkAhead.h>

#include <mutex>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fontconfig/fontconfig.h>
#endif

namespace zov::sarvik
{
namespace
{
#ifndef _WIN32
// The file of the regular face of a family, when that face is the first in its file.
juce::File FindFirstFaceFile (const juce::String& family)
{
    juce::File found;
    // A private configuration, released again: the process keeps no fontconfig state.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr)
        return found;

    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild (FC_FILE, FC_INDEX, FC_STYLE, nullptr);
    if (pattern != nullptr && objects != nullptr)
    {
        FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (family.toRawUTF8()));
        if (FcFontSet* fonts = FcFontList (config, pattern, objects))
        {
            for (int i = 0; i < fonts->nfont; ++i)
            {
                FcChar8* file = nullptr;
                FcChar8* style = nullptr;
                int index = -1;
                if (FcPatternGetString (fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
                    FcPatternGetInteger (fonts->fonts[i], FC_INDEX, 0, &index) != FcResultMatch || index != 0)
                    continue;

                found = juce::File (juce::String::fromUTF8 (reinterpret_cast<const char*> (file)));
                if (FcPatternGetString (fonts->fonts[i], FC_STYLE, 0, &style) == FcResultMatch &&
                    juce::String::fromUTF8 (reinterpret_cast<const char*> (style)) == "Regular")
                    break;
            }
            FcFontSetDestroy (fonts);
        }
    }
    if (objects != nullptr)
        FcObjectSetDestroy (objects);
    if (pattern != nullptr)
        FcPatternDestroy (pattern);
    FcConfigDestroy (config);
    return found;
}

// The toolkit finds faces by name only in single-face .ttf/.otf files, and this face ships in
// a collection (.ttc): find its file through fontconfig and load the face from it.
juce::Typeface::Ptr LoadInstalledTypeface (const juce::String& family)
{
    const auto file = FindFirstFaceFile (family);
    if (file == juce::File())
        return nullptr;
    // Mapped, not read: the toolkit keeps its own copy of the data.
    const juce::MemoryMappedFile data (file, juce::MemoryMappedFile::readOnly);
    if (data.getData() == nullptr || data.getSize() == 0)
        return nullptr;
    auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    if (typeface == nullptr || typeface->getName() != family)
        return nullptr;
    return typeface;
}

WorkAhead<juce::Typeface::Ptr>& loadAhead()
{
    static WorkAhead<juce::Typeface::Ptr> ahead;
    return ahead;
}

juce::Typeface::Ptr LoadInterfaceTypeface()
{
    return LoadInstalledTypeface (GetInterfaceTypefaceName());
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

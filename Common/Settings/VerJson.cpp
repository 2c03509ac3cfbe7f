/*
 * Reads the installer's ver.json from the program folder into one shared store and answers its
 * fields through the JsonFile property helpers. GetVerJson calls Reload before handing the store
 * out, and GetApplicationVersion puts kFallbackAppVersion in place of a missing or empty
 * AppVersion.
 */
#include "VerJson.h"

#include <Common/System/UserFolders.h>

namespace zov::sarvik
{
const char* const kFallbackAppVersion = "1.5.83";

// The callers count these in milliseconds in an int: 35791 minutes is the most that fits.
constexpr int kMaxMinutes = 35791;

namespace
{
// The function-local statics build the path and the store on the first call; every later call
// returns that same instance.
VerJson& VerJsonStore()
{
    static const juce::File file = GetProgramFolderFile ("ver.json");
    static VerJson store (file);
    return store;
}
} // namespace

juce::String VerJson::GetAppVersion() const
{
    return GetStringProperty (root, "AppVersion", {});
}

juce::String VerJson::GetSwJsonURL() const
{
    return GetStringProperty (root, "SwJsonURL", {});
}

juce::String VerJson::GetFWJsonURL() const
{
    return GetStringProperty (root, "FWJsonURL", {});
}

int VerJson::GetStartupDelayMinutes() const
{
    // The range keeps minutes times 60000 within an int: 35791 * 60000 = 2,147,460,000, just under
    // 2,147,483,647.
    return GetIntProperty (root, "StartupDelayMinutes", 0, 0, kMaxMinutes);
}

int VerJson::GetCheckIntervalMinutes() const
{
    return GetIntProperty (root, "CheckIntervalMinutes", 0, 0, kMaxMinutes);
}

VerJson& GetVerJson()
{
    auto& store = VerJsonStore();
    store.Reload();
    return store;
}

void ReloadVerJson()
{
    VerJsonStore().Reload();
}

juce::String GetApplicationVersion (const VerJson& verJson)
{
    const auto version = verJson.GetAppVersion();
    // A missing or empty AppVersion gives the fixed fallback text.
    return version.isNotEmpty() ? version : juce::String (kFallbackAppVersion);
}

juce::String GetApplicationVersion()
{
    return GetApplicationVersion (GetVerJson());
}
} // namespace zov::sarvik

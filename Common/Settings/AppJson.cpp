#include "AppJson.h"

#include <Common/System/UserFolders.h>

namespace zov::sarvik
{
namespace
{
const juce::String kAutoStartApSwitch ("AutoStartApSwitch");
const juce::String kAutoCheckNewVersion ("AutoCheckNewVersion");
const juce::String kAppDataMigrated ("AppDataMigrated");
const juce::String kFirstRunKey ("UI");

AppJson& AppJsonStore()
{
    // Without a console session there is no data folder: the store then has no file at all.
    static AppJson store (GetUserDataFile ("app.json"));
    return store;
}
} // namespace

bool AppJson::GetAutoStartApSwitch() const
{
    return GetBoolProperty (root, kAutoStartApSwitch, true);
}

bool AppJson::GetAutoCheckNewVersion() const
{
    return GetBoolProperty (root, kAutoCheckNewVersion, true);
}

void AppJson::SetAutoCheckNewVersion (bool enabled)
{
    SetBoolProperty (root, kAutoCheckNewVersion, enabled);
}

bool AppJson::GetAppDataMigrated() const
{
    return GetBoolProperty (root, kAppDataMigrated, false);
}

AppJson& GetAppJson()
{
    auto& store = AppJsonStore();
    store.Reload();
    return store;
}

AppJson& GetAppJsonNoReload()
{
    return AppJsonStore();
}

AppJson& GetDefaultAppJson()
{
    static AppJson store (GetProgramFolderFile ("default_app.json"));
    return store;
}

bool IsFirstRun (const juce::File& marker)
{
    if (marker == juce::File() || !marker.existsAsFile())
        return true;
    return GetStringProperty (ReadJsonFile (marker), kFirstRunKey, {}).isEmpty();
}

bool MarkFirstRunDone (const juce::File& marker)
{
    if (marker == juce::File())
        return false;

    // A marker left as an empty folder is replaced; a folder with contents is never removed.
    if (marker.isDirectory() && !marker.deleteFile())
        return false;

    auto value = ReadJsonFile (marker);
    SetStringProperty (value, kFirstRunKey, juce::String (juce::Time::currentTimeMillis()));
    return WriteJsonFile (marker, value);
}
} // namespace zov::sarvik

#include "AppJson.h"

#include "MouseJson.h"

#include <Common/Logging/Logging.h>
#include <Common/Platform/FileTree.h>
#include <Common/Platform/UserLock.h>
#include <Common/System/MessageThreadRule.h>
#include <Common/System/UserFolders.h>

namespace zov::sarvik
{
namespace
{
const juce::String kAutoStartApSwitch ("AutoStartApSwitch");
const juce::String kAutoCheckNewVersion ("AutoCheckNewVersion");
const juce::String kAppDataMigrated ("AppDataMigrated");
const juce::String kFirstRunKey ("UI");

std::function<void()> changeHook;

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

bool ChangeAppJsonHoldingLock (const juce::File& file, const std::function<void (AppJson&)>& change, juce::File* keptAs)
{
    AppJson app (file);
    const bool broken = app.root.getDynamicObject() == nullptr &&
                        platform::KindOfEntry (file.getFullPathName().toStdString()) != platform::EntryKind::Missing;
    if (app.root.getDynamicObject() == nullptr)
    {
        app.root = GetDefaultAppJson().root.clone();
        MakeObject (app.root);
        // A rebuild of the data folder would leave a copy it cannot read behind in a side
        // folder, away from the name the user is told.
        if (broken)
            SetBoolProperty (app.root, kAppDataMigrated, true);
    }
    if (changeHook)
        changeHook();
    if (change)
        change (app);
    return WriteJsonFile (file, app.root, broken, keptAs);
}

bool ChangeAppJson (const std::function<void (AppJson&)>& change)
{
    // The store's file only: its document belongs to the message thread.
    return ChangeAppJson (GetAppJsonNoReload().file, change);
}

bool ChangeAppJson (const juce::File& file, const std::function<void (AppJson&)>& change)
{
    ExpectOffMessageThread ("ChangeAppJson");
    // The background program prepares the data folder, app.json included, under this lock.
    platform::UserLock lock (kMouseJsonLockName);
    platform::ScopedUserLock scoped (lock);
    // As mouse.json: without the lock the change is made all the same (the save is atomic).
    if (!scoped.IsLocked())
        QZ_LOG_WARNING ("The settings lock cannot be had: {} is changed without it", file);
    return ChangeAppJsonHoldingLock (file, change);
}

void SetAppJsonChangeHookForTesting (std::function<void()> hook)
{
    changeHook = std::move (hook);
}

SettingsFileRescue RescueUnreadableAppJson()
{
    // The background program prepares the data folder, app.json included, under this lock.
    platform::UserLock lock (kMouseJsonLockName);
    platform::ScopedUserLock scoped (lock, platform::LockWaitHere());
    auto& store = GetAppJson();
    if (!scoped.IsLocked() && platform::IsNoWaitThread())
        return {SettingsFileRescue::Outcome::Fine, store.file, {}, false, true};
    const bool broken = store.root.getDynamicObject() == nullptr && store.file.existsAsFile();
    return RescueSettingsFile (store.file, broken,
                               [&store] (juce::File* keptAs)
                               {
                                   const bool saved = ChangeAppJsonHoldingLock (store.file, {}, keptAs);
                                   store.Reload();
                                   return saved;
                               });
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

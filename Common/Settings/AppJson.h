#pragma once

#include "JsonFile.h"

namespace zov::sarvik
{
// app.json in the per-user data folder Q: the program-wide switches of one user. Every key is
// optional and falls back to its default.
struct AppJson : JsonFile
{
    using JsonFile::JsonFile;

    // "AutoStartApSwitch", default true: the service starts automatically.
    bool GetAutoStartApSwitch() const;
    // "AutoCheckNewVersion", default true: the tray checks for updates on its timer.
    bool GetAutoCheckNewVersion() const;
    void SetAutoCheckNewVersion (bool enabled);
    // "AppDataMigrated", default false: the background program has migrated the data folder.
    bool GetAppDataMigrated() const;
};

// The per-user store, re-read from disk on every call (so a change saved by another program is
// seen at once, and an unsaved change is dropped). Its file is fixed at the first call. Set a
// key and Save on the same reference, without calling GetAppJson in between.
AppJson& GetAppJson();
// The same store without the re-read.
AppJson& GetAppJsonNoReload();
// default_app.json in the program folder, read once.
AppJson& GetDefaultAppJson();
// When app.json is there but holds no document (unreadable, broken, or a link or special file in
// its place), keeps it aside and writes default_app.json's document in its place at once (flagged
// rebuilt, under the lock the data folder's preparation holds), so the copy can be named to the
// user; a folder in its place is reported too. A message thread only tries the lock: busy when it
// is held.
SettingsFileRescue RescueUnreadableAppJson();

// The first-run marker "ui_firsttime": true when the marker is not a file or its "UI" is empty.
bool IsFirstRun (const juce::File& marker);
// Writes the current time (milliseconds since 1970, as text) into "UI", keeping other keys.
// A marker that is an empty folder is replaced; false when nothing could be written.
bool MarkFirstRunDone (const juce::File& marker);
} // namespace zov::sarvik

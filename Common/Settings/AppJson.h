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
// seen at once, and an unsaved change is dropped). Its file is fixed at the first call. It is
// for reading on the message thread; changes go through ChangeAppJson.
AppJson& GetAppJson();
// The same store without the re-read.
AppJson& GetAppJsonNoReload();
// default_app.json in the program folder, read once.
AppJson& GetDefaultAppJson();
// Changes the per-user app.json as one step with every other program's change: under the
// settings lock (the one the data folder's preparation holds from its copy to its swap) the file
// is read, change alters its document and it is saved, so no change undoes another's and none
// lands in a data folder that is being replaced. A file there that holds no document is kept
// aside first and the change starts from default_app.json's document, flagged rebuilt (as
// RescueUnreadableAppJson does); a missing one starts from default_app.json's. False, logged,
// when the save failed; a lock that cannot be had at all (no lock file) is logged and the change
// made without it, as for mouse.json. Waits for the lock: never on the message thread.
bool ChangeAppJson (const std::function<void (AppJson&)>& change);
// The same for the app.json at file.
bool ChangeAppJson (const juce::File& file, const std::function<void (AppJson&)>& change);
// The same change, by a caller that holds the settings lock.
bool ChangeAppJsonHoldingLock (const juce::File& file, const std::function<void (AppJson&)>& change,
                               juce::File* keptAs = nullptr);
// Tests hold a change between its read and its save, to show what another program does meanwhile.
void SetAppJsonChangeHookForTesting (std::function<void()> hook);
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

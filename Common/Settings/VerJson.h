#pragma once

#include "JsonFile.h"

namespace zov::sarvik
{
// The version reported when ver.json gives none.
extern const char* const kFallbackAppVersion; // "1.5.83"

// ver.json in the program folder: the installer's record of the installed software. Read only.
struct VerJson : JsonFile
{
    using JsonFile::JsonFile;

    // "AppVersion", default empty.
    juce::String GetAppVersion() const;
    // "SwJsonURL", default empty: the address of the update manifest; empty means no online check.
    juce::String GetSwJsonURL() const;
    // "FWJsonURL", default empty: the address of the firmware manifest; empty means no check.
    juce::String GetFWJsonURL() const;
    // "StartupDelayMinutes" and "CheckIntervalMinutes", default 0: the tray's update timing,
    // kept to 0-35791 (the minutes whose milliseconds fit an int).
    int GetStartupDelayMinutes() const;
    int GetCheckIntervalMinutes() const;
};

// The store, re-read from disk on every call. Use it from one thread at a time.
VerJson& GetVerJson();
// Re-reads ver.json into the store.
void ReloadVerJson();

// The program's version: "AppVersion" of ver.json, or kFallbackAppVersion when that is empty.
juce::String GetApplicationVersion();
juce::String GetApplicationVersion (const VerJson& verJson);
} // namespace zov::sarvik

#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The console user's data folder Q: created private, holding an app.json, and rebuilt once
// ("AppDataMigrated") through its sibling T so that it ends up with the protected access.
//
// The rebuild loses nothing: Q is copied into T (every file synced), the copy is compared with
// Q, T is marked complete, and only then is Q deleted and T renamed to Q. A start after a crash
// finishes a complete T (or a T without Q, as an older version could leave it) and drops an
// incomplete one; a failed copy leaves Q and the flag as they were. The whole preparation holds
// the mouse.json lock, so the settings program and the tray never see Q half rebuilt.
// Nothing here follows a link: a Q, T, "Sarvik" or "Gaming Mouse" that is a link or a file is
// reported and left alone; as root the work runs as the folder's owner.
namespace zov::bg
{
enum class PrepareResult
{
    Ready,   // Q was there and is flagged (rebuilt now or earlier)
    Created, // Q was missing and has been made
    Kept,    // Q is usable but the rebuild failed or was put off (it runs again next start)
    Failed   // Q cannot be used (a link or file in the way, no console user, ...)
};

// Q of the console user and default_app.json of the program folder.
PrepareResult prepareAppDataFolder();
PrepareResult prepareAppDataFolder (const juce::File& q, const juce::File& defaultAppJson);

// Copies the template to Q/app.json when that is not a file ("Create app.json fail!" otherwise).
void ensureAppJson (const juce::File& q, const juce::File& defaultAppJson);
// The rebuild of Q through T; false (Q untouched) when the copy could not be made whole.
bool migrateAppDataFolder (const juce::File& q);
// Finishes or drops what a rebuild that was cut short left behind.
void recoverAppDataFolder (const juce::File& q);

// The property read as an integer, non-zero meaning true; false when root is no object or
// lacks it (so "true" as text is false).
bool getJsonBool (const juce::var& root, const juce::String& name);
// Makes root an object when it is not one, then sets the property to true.
void setJsonBoolTrue (juce::var& root, const juce::String& name);

// Tests stop the rebuild after a step (1 T made, 2 copied, 3 marked complete, 4 Q deleted,
// 5 renamed) to show what a crash there leaves.
void SetRebuildStepHookForTesting (std::function<void (int step)> hook);
} // namespace zov::bg

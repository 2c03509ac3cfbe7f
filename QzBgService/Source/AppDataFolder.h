#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The console user's data folder Q: created private, holding an app.json, and rebuilt once
// ("AppDataMigrated") through its sibling T so that it ends up with the protected access.
//
// The rebuild never leaves the user without their files: Q is copied into T (every file synced)
// and the copy is compared with Q; T is then marked complete, with the name of the side folder
// the old Q goes to, and swapped in: in one step where the file system swaps two folders, else
// by renaming Q aside and T to Q. Only then is the old Q ("Q.old") removed; when that fails
// (something in it the user cannot delete) it stays and is tried again at the next start. What
// cannot be copied (links, FIFOs, sockets, unreadable entries) is left out with a WARNING and
// stays in the old Q, which is then kept as "Q.kept". A start after a crash finds the user's
// files by the marker: a T without it is dropped; a marked T beside a Q that changed since the
// copy was made (a macro saved meanwhile) is dropped too and the copy made again; a T without
// Q becomes Q, and so does a marked T whose old Q was already moved aside or that an older
// version marked before deleting Q in place (the Q found then is kept as "Q.kept"). The whole
// preparation holds the mouse.json lock, so the settings program and the tray never see Q half
// rebuilt. Nothing here follows a link: a Q, T, "Sarvik" or "Gaming Mouse" that is a link or a
// file is reported and left alone; as root the work runs as the folder's owner, and its log
// lines are passed back to this program's log.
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
// The rebuild of Q through T; false (Q as it was) when the copy could not be made whole.
bool migrateAppDataFolder (const juce::File& q);
// Finishes or drops what a rebuild that was cut short left behind, and removes replaced folders.
void recoverAppDataFolder (const juce::File& q);

// The property read as an integer, non-zero meaning true; false when root is no object or
// lacks it (so "true" as text is false).
bool getJsonBool (const juce::var& root, const juce::String& name);
// Makes root an object when it is not one, then sets the property to true.
void setJsonBoolTrue (juce::var& root, const juce::String& name);

// Tests stop the rebuild after a step (1 T made, 2 copied, 3 marked complete, 4 first half of
// the swap, 5 swapped, 6 flag saved, 7 marker removed) to show what a crash there leaves.
void SetRebuildStepHookForTesting (std::function<void (int step)> hook);
// Tests make the swap take two renames, as on a file system that cannot swap in one step.
void SetSwapByExchangeForTesting (bool exchange);
} // namespace zov::bg

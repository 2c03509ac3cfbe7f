#pragma once

// Settings files: one JSON document per file, held in memory as a juce::var, and the typed
// property readers and writers all other code uses on JSON objects.
//
// Readers never fail: a value that is not an object, a missing property or a void document
// gives the default. Writers first turn the value into an object (MakeObject). Numbers are read
// as doubles and checked before they become an int (ToCheckedInt): never a wrapped value.
// Documents are parsed through the guard of JsonGuard.h.
//
// Saving is atomic: the document goes to a temporary file in the same folder, which is flushed,
// synced and renamed over the old file, so a failed or interrupted save leaves the old file in
// place. A failed save is logged as a WARNING and returns false. A file on disk that is not
// valid JSON is kept beside it as "<name>.<yyyymmdd-hhmmss>.bad" before a save replaces it; the
// last five such copies are kept, and every one that may hold macros. A regular file that cannot
// be read (no permission, another owner, too long) is never written over while it is unread: the
// save moves it to such a name first (a rename needs no read permission), and when even that is
// refused the save fails and leaves it where it is. A copy never takes the place of another: two
// saves at once each keep what they found under a name of its own, and what a save finds at the
// name after another one moved the file away is judged again. A link, FIFO or socket at the name holds
// nothing of the user's and is replaced.
//
// Nothing here takes a lock; a store shared between processes adds its own.

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

namespace zov::sarvik
{
struct JsonFile
{
    JsonFile() = default;
    // Keeps the file and parses it into root (void when missing, empty or not valid JSON).
    explicit JsonFile (const juce::File& fileToUse);

    // Reads and parses the file again; root becomes void when it is gone or does not parse.
    void Reload();

    // Writes root to the file atomically. False (and a WARNING in the log) when it could not;
    // the old file is then left as it was.
    bool Save();

    juce::File file;
    juce::var root;
};

// The parsed document of a file: void when the path is empty, names no file (a folder counts
// as none), or the text is blank, not an object or array at its top, or not valid JSON. The
// file is decoded by TextFromUtf8 and parsed by ParseJsonDocument; a file the guard refuses or
// one longer than kMaxJsonTextBytes (not read at all) is void too, with a WARNING.
juce::var ReadJsonFile (const juce::File& file);

// A regular file stands at the name but its bytes cannot be had (no permission, another owner,
// too long): it may be the user's, and nothing may be written over it while it is unread.
bool IsUnreadableSettingsFile (const juce::File& file);

// Writes any value to any file the way JsonFile::Save does (multi-line JSON, at most 15
// decimal places, atomic replace). False, logged as a WARNING, when it could not. keepOldAside:
// the file on disk is kept as a rescue copy even when it parses (a document of the wrong shape
// for its store), as one that does not parse always is. keptAs (when given) is set to the rescue
// copy this save made of the file on disk, and left alone when it made none.
bool WriteJsonFile (const juce::File& file, const juce::var& value, bool keepOldAside = false,
                    juce::File* keptAs = nullptr);

// Puts a copy of a default settings file (the program folder's) at file when nothing stands there:
// whole or not at all, and never over what stands there, also when another program put it there
// since the caller looked (nor through a link). True when a regular file stands at the name
// afterwards, the copy or one that was there; false, logged, otherwise.
bool SeedSettingsFile (const juce::File& file, const juce::File& defaults);

// What became of a settings file found broken, unreadable or in the way as a program starts,
// once its store has put the program's document in its place: what the user is told.
struct SettingsFileRescue
{
    enum class Outcome
    {
        Fine,        // it reads (or is missing): nothing to tell
        KeptAside,   // the user's file is now `copy`; the program starts from its defaults
        LeftInPlace, // it could not be read nor kept aside: left as it is, nothing saved over it
        NotAFile,    // a link, FIFO or socket stood there (nothing of the user's): replaced
        Folder,      // a folder stands at the name: nothing can be saved there
    };
    Outcome outcome = Outcome::Fine;
    juce::File file;    // the settings file
    juce::File copy;    // KeptAside: where the user's file is now
    bool saved = false; // the program's document now stands at the name
    bool busy = false;  // a message thread found the settings lock held: nothing done, ask again
};
// Runs a store's first save over a settings file it found without a document (broken: there but
// holding none), then says and logs what became of the file. A folder at the name is told
// whether broken or not. save writes the store's document, setting its argument to the rescue
// copy it made.
SettingsFileRescue RescueSettingsFile (const juce::File& file, bool broken,
                                       const std::function<bool (juce::File* keptAs)>& save);

// The rescue copies of a settings file that did not parse, oldest first:
// "<name>.<yyyymmdd-hhmmss>.bad" (local time of the save that kept it), "-<n>" added to the time
// when several were kept within one second. A new one never replaces an earlier one; beyond the
// five newest they are dropped, oldest first, except those that may hold macros (their text
// names "Macros", or cannot be read): those are kept whatever their number.
juce::Array<juce::File> FindBadJsonFileCopies (const juce::File& file);
// The newest rescue copy of file; a file that does not exist (empty path) when there is none.
juce::File GetBadJsonFileCopy (const juce::File& file);
// The name the next rescue copy of file takes (free at the time of the call). A save that finds
// it taken when it moves or writes its copy there takes the next one.
juce::File GetNewBadJsonFileCopy (const juce::File& file);
// Tests hold a save between choosing its rescue copy's name and putting the copy there, to show
// what another save does meanwhile.
void SetRescueCopyHookForTesting (std::function<void (const juce::File& copy)> hook);

//==============================================================================
// A number read from a document: numbers, booleans and text (its leading number) give a finite
// double; anything else (object, array, void, a non-finite value) gives nothing.
std::optional<double> ToCheckedNumber (const juce::var& value);
// As an int: the default when it is no number, truncated inside the int range, saturated
// (INT_MIN or INT_MAX) beyond it, so 1e10 reads as "too big", never as a wrapped 1410065408.
int ToCheckedInt (const juce::var& value, int defaultValue);

// Readers: the property of an object value, converted; the default when the value is not an
// object or has no such property.
int GetIntProperty (const juce::var& object, const juce::String& name, int defaultValue = 0);
// As above, then clamped to [minimum, maximum] (the field's range).
int GetIntProperty (const juce::var& object, const juce::String& name, int defaultValue, int minimum, int maximum);
bool GetBoolProperty (const juce::var& object, const juce::String& name, bool defaultValue = false);
juce::String GetStringProperty (const juce::var& object, const juce::String& name,
                                const juce::String& defaultValue = {});

// A copy of the property's value; void when missing.
juce::var GetObjectProperty (const juce::var& object, const juce::String& name);

// The property's array inside the object (shared with it, so changes show in the object);
// null when the property is missing, is not an array, or is an empty array.
juce::Array<juce::var>* GetArrayProperty (const juce::var& object, const juce::String& name);

// The elements of the array property, converted; empty when GetArrayProperty gives null.
std::vector<juce::String> GetStringArrayProperty (const juce::var& object, const juce::String& name);
std::vector<juce::var> GetVarArrayProperty (const juce::var& object, const juce::String& name);
std::vector<int> GetIntArrayProperty (const juce::var& object, const juce::String& name);

//==============================================================================
// Writers. Each makes the value an object first.

// Replaces a value that is not a JSON object (void, number, text, array) by a new empty object.
void MakeObject (juce::var& value);

void SetIntProperty (juce::var& object, const juce::String& name, int value);
void SetBoolProperty (juce::var& object, const juce::String& name, bool value);
void SetStringProperty (juce::var& object, const juce::String& name, const juce::String& value);

// Changes an array property (created as an empty array when missing, not an array, or empty):
// an empty vector clears it; otherwise the values are appended with append set, or else put in
// front of the existing elements in their own order. To replace a whole list, call it first
// with an empty vector, then with the new values.
void SetArrayProperty (juce::var& object, const juce::String& name, const std::vector<juce::var>& values,
                       bool append = false);

// As SetArrayProperty without append: the texts go in front of the existing elements.
void SetStringArrayProperty (juce::var& object, const juce::String& name, const std::vector<juce::String>& values);
} // namespace zov::sarvik

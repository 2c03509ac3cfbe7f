#include "JsonFile.h"

#include "JsonGuard.h"
#include "Utf8Text.h"
#include <Common/Logging/Logging.h>
#include <Common/Platform/AtomicFile.h>
#include <Common/Platform/FileTree.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace zov::sarvik
{
namespace
{
// The file's text; nothing when it is missing, unreadable, not a regular file of the user, or
// longer than any settings file.
std::optional<juce::String> ReadWholeText (const juce::File& file, std::string* refusal = nullptr)
{
    return ReadTextFile (file, kMaxJsonTextBytes, refusal);
}

constexpr int kKeptBadCopies = 5;

// "<name>.<yyyymmdd-hhmmss>[-<n>].bad" of file: the time and the count, comparable; nothing when
// the name is not one of file's rescue copies.
std::optional<std::pair<juce::String, int>> BadCopyStamp (const juce::File& file, const juce::String& name)
{
    const auto prefix = file.getFileName() + ".";
    if (!name.startsWith (prefix) || !name.endsWith (".bad"))
        return std::nullopt;
    const auto middle = name.substring (prefix.length(), name.length() - 4);
    constexpr int kStampLength = 15; // yyyymmdd-hhmmss
    if (middle.length() < kStampLength || middle[8] != '-' || !middle.substring (0, 8).containsOnly ("0123456789") ||
        !middle.substring (9, kStampLength).containsOnly ("0123456789"))
        return std::nullopt;
    int count = 0;
    if (middle.length() > kStampLength)
    {
        const auto rest = middle.substring (kStampLength);
        if (!rest.startsWithChar ('-') || rest.length() > 4 || !rest.substring (1).containsOnly ("0123456789") ||
            rest.length() < 2)
            return std::nullopt;
        count = rest.substring (1).getIntValue();
    }
    return std::pair{middle.substring (0, kStampLength), count};
}

// Whether a rescue copy may hold macros of the user's: such a copy may be the only place they
// live, so it is never dropped by count.
bool MayHoldMacros (const juce::File& copy)
{
    const auto bytes = ReadFileBytes (copy, kMaxJsonTextBytes);
    return !bytes.has_value() || TextFromUtf8 (*bytes).contains ("\"Macros\"");
}

// Drops the oldest rescue copies of file beyond the kept number, but none that may hold macros.
void DropOldBadCopies (const juce::File& file)
{
    auto copies = FindBadJsonFileCopies (file);
    for (int i = 0; i + kKeptBadCopies < copies.size(); ++i)
        if (!MayHoldMacros (copies[i]) && !copies[i].deleteFile())
            QZ_LOG_WARNING ("Cannot remove the old rescue copy {}", copies[i]);
}

// The toolkit's writer prints doubles with up to 20 decimal places whatever limit it is given,
// so the copy to write carries doubles already rounded to 15 decimal places (objects and
// arrays rebuilt, properties in the same order).
juce::var LimitDecimalPlaces (const juce::var& value)
{
    if (value.isDouble())
    {
        // The toolkit writes a non-finite double as null, and a double that rounds beyond the
        // largest one as a number no reader takes: keep both within what reads back.
        constexpr double kLargest = 1.0e300;
        const auto number = static_cast<double> (value);
        if (std::isnan (number))
            return 0;
        if (number > kLargest || number < -kLargest)
            return number > 0 ? kLargest : -kLargest;
        char text[400];
        std::snprintf (text, sizeof (text), "%.15f", number);
        return std::strtod (text, nullptr);
    }
    if (const auto* array = value.getArray())
    {
        juce::Array<juce::var> copy;
        for (const auto& element : *array)
            copy.add (LimitDecimalPlaces (element));
        return copy;
    }
    if (auto* object = value.getDynamicObject())
    {
        auto* copy = new juce::DynamicObject();
        for (const auto& property : object->getProperties())
            copy->setProperty (property.name, LimitDecimalPlaces (property.value));
        return juce::var (copy);
    }
    return value;
}

std::function<void (const juce::File&)> rescueCopyHook;

// What became of the entry at a settings file's name when a save looked at it.
enum class Kept
{
    Done,   // nothing stood in the way, or it is kept aside
    Failed, // it had to be kept and could not: nothing may be saved over it
    Again,  // it changed while it was being kept (another save moved it, or took the copy's name)
};

// A regular file whose bytes cannot be had (no permission, another owner, too long) may hold
// the user's macros: it goes aside whole under a rescue name, which a rename does without reading
// it. The rename never replaces: when another save took the name, or moved the file itself, since
// the name was chosen, what is at the settings file's name now is judged again.
Kept MoveUnreadableFileAside (const juce::File& file, const std::string& why, juce::File& keptAs)
{
    const auto copy = GetNewBadJsonFileCopy (file);
    if (rescueCopyHook)
        rescueCopyHook (copy);
    if (!platform::RenameAndSync (file.getFullPathName().toStdString(), copy.getFullPathName().toStdString()))
    {
        if (errno == EEXIST || errno == ENOENT)
            return Kept::Again;
        QZ_LOG_WARNING ("Settings file {} cannot be read ({}) nor moved aside to {} ({}): it is left as it is", file,
                        why, copy, std::strerror (errno));
        return Kept::Failed;
    }
    QZ_LOG_WARNING ("Settings file {} cannot be read ({}); moved it aside to {}", file, why, copy);
    keptAs = copy;
    DropOldBadCopies (file);
    return Kept::Done;
}

// The bytes of a file that holds text but no document, kept under a new rescue name: never over
// a copy that appeared at that name since it was chosen (another save's), which takes the next.
Kept CopyBrokenFileAside (const juce::File& file, const std::string& bytes, juce::File& keptAs)
{
    constexpr int kNames = 100;
    for (int attempt = 0; attempt < kNames; ++attempt)
    {
        const auto copy = GetNewBadJsonFileCopy (file);
        if (rescueCopyHook)
            rescueCopyHook (copy);
        std::string error;
        bool exists = false;
        if (platform::WriteNewFileAtomically (copy.getFullPathName().toStdString(), bytes.data(), bytes.size(), error,
                                              exists))
        {
            QZ_LOG_WARNING ("Settings file {} was not valid JSON; kept it as {}", file, copy);
            keptAs = copy;
            DropOldBadCopies (file);
            return Kept::Done;
        }
        if (!exists)
        {
            QZ_LOG_WARNING ("Cannot keep the unreadable settings file {} as {}: {}", file, copy, error);
            return Kept::Failed;
        }
    }
    QZ_LOG_WARNING ("Cannot keep the unreadable settings file {}: no free rescue name", file);
    return Kept::Failed;
}

// What stands at the name is kept aside before a save replaces it when it may be the user's:
// a file that holds text but no document is copied, one that cannot be read is moved. An entry
// that is no regular file (a FIFO, socket, link or device) holds nothing of the user's settings
// and is never opened for its content: the save renames its file over the name, which neither
// follows nor writes into it. evenIfItParses: the file holds a document, but not of the shape its
// store reads. keptAs names the copy made.
Kept KeepEntryAside (const juce::File& file, bool evenIfItParses, juce::File& keptAs)
{
    const auto kind = platform::KindOfEntry (file.getFullPathName().toStdString());
    if (kind == platform::EntryKind::Link || kind == platform::EntryKind::Other)
        QZ_LOG_WARNING ("Settings file {} is no regular file; the save replaces it", file);
    if (kind != platform::EntryKind::File)
        return Kept::Done;

    std::string refusal;
    const auto bytes = ReadFileBytes (file, kMaxJsonTextBytes, &refusal);
    if (!bytes.has_value())
        return MoveUnreadableFileAside (file,
                                        refusal.empty() ? "longer than " + std::to_string (kMaxJsonTextBytes) +
                                                              " bytes, or a read failed"
                                                        : refusal,
                                        keptAs);

    const auto trimmed = TextFromUtf8 (*bytes).trim();
    if (trimmed.isEmpty() || (!evenIfItParses && !ParseJsonDocument (trimmed).isVoid()))
        return Kept::Done;
    // A bare value or null is what saving a non-document writes: nothing of the user's to keep.
    if (trimmed == "null" || (!evenIfItParses && !ParseJsonValue (trimmed).isVoid()))
        return Kept::Done;
    return CopyBrokenFileAside (file, *bytes, keptAs);
}

// KeepEntryAside until what stands at the name stays put while it is judged. False when it had
// to be kept and could not.
bool KeepUnreadableFileAside (const juce::File& file, bool evenIfItParses, juce::File& keptAs)
{
    // Each round follows a change another program made; a name that keeps changing is given up.
    constexpr int kRounds = 100;
    for (int round = 0; round < kRounds; ++round)
    {
        const auto kept = KeepEntryAside (file, evenIfItParses, keptAs);
        if (kept != Kept::Again)
            return kept == Kept::Done;
    }
    QZ_LOG_WARNING ("Settings file {} kept changing while it was being kept aside: it is left as it is", file);
    return false;
}
} // namespace

JsonFile::JsonFile (const juce::File& fileToUse)
    : file (fileToUse)
    , root (ReadJsonFile (fileToUse))
{
}

void JsonFile::Reload()
{
    root = ReadJsonFile (file);
}

bool JsonFile::Save()
{
    return WriteJsonFile (file, root);
}

juce::var ReadJsonFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        return {};

    std::string openRefusal;
    const auto text = ReadWholeText (file, &openRefusal);
    if (!text.has_value())
    {
        if (!openRefusal.empty())
            QZ_LOG_WARNING ("Settings file refused, defaults used: {}", openRefusal);
        else
            QZ_LOG_WARNING ("Settings file {} cannot be read or is longer than {} bytes", file, kMaxJsonTextBytes);
        return {};
    }
    juce::String refusal;
    auto document = ParseJsonDocument (*text, &refusal);
    if (refusal.isNotEmpty())
        QZ_LOG_WARNING ("Settings file {} refused: it holds {}", file, refusal);
    return document;
}

bool IsUnreadableSettingsFile (const juce::File& file)
{
    return platform::KindOfEntry (file.getFullPathName().toStdString()) == platform::EntryKind::File &&
           !ReadFileBytes (file, kMaxJsonTextBytes).has_value();
}

bool WriteJsonFile (const juce::File& file, const juce::var& value, bool keepOldAside, juce::File* keptAs)
{
    const auto copy = LimitDecimalPlaces (value);

    juce::MemoryOutputStream text;
    juce::JSON::writeToStream (text, copy, false, 15);

    if (file.getFullPathName().isEmpty())
    {
        QZ_LOG_WARNING ("Cannot save a settings file without a path");
        return false;
    }

    // Never replace a file the user could still recover.
    juce::File keptCopy;
    const bool mayReplace = KeepUnreadableFileAside (file, keepOldAside, keptCopy);
    if (keptAs != nullptr && keptCopy != juce::File())
        *keptAs = keptCopy;
    if (!mayReplace)
    {
        QZ_LOG_WARNING ("Settings file {} not saved, to keep its unreadable content", file);
        return false;
    }

    std::string error;
    if (!platform::ReplaceFileAtomically (file.getFullPathName().toStdString(), text.getData(), text.getDataSize(),
                                          error))
    {
        QZ_LOG_WARNING ("Cannot save settings file {}: {}", file, error);
        return false;
    }
    return true;
}

bool SeedSettingsFile (const juce::File& file, const juce::File& defaults)
{
    juce::MemoryBlock bytes;
    if (!defaults.loadFileAsData (bytes))
    {
        QZ_LOG_WARNING ("Cannot read {} to start {} from it", defaults, file);
        return false;
    }
    std::string error;
    bool exists = false;
    const auto path = file.getFullPathName().toStdString();
    if (platform::WriteNewFileAtomically (path, bytes.getData(), bytes.getSize(), error, exists))
        return true;
    if (exists && platform::KindOfEntry (path) == platform::EntryKind::File)
        return true; // another program made it meanwhile: theirs stays
    QZ_LOG_WARNING ("Cannot start {} from {}: {}", file, defaults, exists ? "something else stands there" : error);
    return false;
}

SettingsFileRescue RescueSettingsFile (const juce::File& file, bool broken,
                                       const std::function<bool (juce::File* keptAs)>& save)
{
    using Outcome = SettingsFileRescue::Outcome;
    SettingsFileRescue rescue;
    rescue.file = file;
    const auto kind = platform::KindOfEntry (file.getFullPathName().toStdString());
    if (kind == platform::EntryKind::Folder)
    {
        QZ_LOG_WARNING ("{} is a folder: the program uses its default settings and cannot save them there", file);
        rescue.outcome = Outcome::Folder;
        return rescue;
    }
    if (!broken)
        return rescue;

    rescue.saved = save (&rescue.copy);
    const char* const inUse = rescue.saved ? "replaced by the settings in use" : "the settings in use are not saved";
    if (rescue.copy != juce::File())
    {
        rescue.outcome = Outcome::KeptAside;
        QZ_LOG_WARNING ("{} could not be read: kept as {}, {}", file, rescue.copy, inUse);
    }
    else if (kind == platform::EntryKind::Link || kind == platform::EntryKind::Other)
    {
        rescue.outcome = Outcome::NotAFile;
        QZ_LOG_WARNING ("{} was no regular file (nothing of the user's): {}", file, inUse);
    }
    else if (kind == platform::EntryKind::File && !rescue.saved)
    {
        rescue.outcome = Outcome::LeftInPlace;
        QZ_LOG_WARNING ("{} could not be read nor kept aside: it is left as it is, and the settings in use are not "
                        "saved over it",
                        file);
    }
    return rescue;
}

juce::Array<juce::File> FindBadJsonFileCopies (const juce::File& file)
{
    std::vector<std::pair<std::pair<juce::String, int>, juce::File>> found;
    for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false,
                                                            file.getFileName() + ".*.bad", juce::File::findFiles))
        if (const auto stamp = BadCopyStamp (file, entry.getFile().getFileName()))
            found.emplace_back (*stamp, entry.getFile());
    std::sort (found.begin(), found.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    juce::Array<juce::File> copies;
    for (const auto& f : found)
        copies.add (f.second);
    return copies;
}

juce::File GetBadJsonFileCopy (const juce::File& file)
{
    const auto copies = FindBadJsonFileCopies (file);
    return copies.isEmpty() ? juce::File() : copies.getLast();
}

void SetRescueCopyHookForTesting (std::function<void (const juce::File& copy)> hook)
{
    rescueCopyHook = std::move (hook);
}

juce::File GetNewBadJsonFileCopy (const juce::File& file)
{
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    const auto base = file.getFileName() + "." + stamp;
    // Never over an earlier copy: a second one within the same second gets a count.
    auto copy = file.getSiblingFile (base + ".bad");
    for (int n = 1; copy.exists() || copy.isSymbolicLink(); ++n)
        copy = file.getSiblingFile (base + "-" + juce::String (n) + ".bad");
    return copy;
}

//==============================================================================
namespace
{
const juce::var* FindProperty (const juce::var& object, const juce::String& name)
{
    auto* dynamicObject = object.getDynamicObject();
    if (dynamicObject == nullptr)
        return nullptr;
    const juce::Identifier id (name);
    if (!dynamicObject->hasProperty (id))
        return nullptr;
    return &dynamicObject->getProperty (id);
}
} // namespace

namespace
{
// The leading integer of a text ("250ms" is 250), as the readers always took it; an empty or
// other text is 0. Read here rather than by the toolkit, whose integer reading of text wraps.
double LeadingIntegerOf (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    double value = 0;
    while (p.isDigit())
        value = value * 10.0 + static_cast<double> (p.getAndAdvance() - '0');
    // More digits than a double holds end as infinity, which the caller refuses.
    return negative ? -value : value;
}
} // namespace

std::optional<double> ToCheckedNumber (const juce::var& value)
{
    double number = 0;
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        number = static_cast<double> (value);
    else if (value.isString())
        number = LeadingIntegerOf (value.toString());
    else
        return std::nullopt; // objects, arrays, void
    if (!std::isfinite (number))
        return std::nullopt;
    return number;
}

int ToCheckedInt (const juce::var& value, int defaultValue)
{
    const auto number = ToCheckedNumber (value);
    if (!number.has_value())
        return defaultValue;
    // Beyond int the value saturates, so a field's own clamp still sees "too big" or "too small".
    if (*number >= static_cast<double> (std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (*number <= static_cast<double> (std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int> (*number);
}

int GetIntProperty (const juce::var& object, const juce::String& name, int defaultValue)
{
    const auto* property = FindProperty (object, name);
    return property != nullptr ? ToCheckedInt (*property, defaultValue) : defaultValue;
}

int GetIntProperty (const juce::var& object, const juce::String& name, int defaultValue, int minimum, int maximum)
{
    return juce::jlimit (minimum, maximum, GetIntProperty (object, name, defaultValue));
}

bool GetBoolProperty (const juce::var& object, const juce::String& name, bool defaultValue)
{
    const auto* property = FindProperty (object, name);
    return property != nullptr ? static_cast<bool> (*property) : defaultValue;
}

juce::String GetStringProperty (const juce::var& object, const juce::String& name, const juce::String& defaultValue)
{
    const auto* property = FindProperty (object, name);
    return property != nullptr ? property->toString() : defaultValue;
}

juce::var GetObjectProperty (const juce::var& object, const juce::String& name)
{
    const auto* property = FindProperty (object, name);
    return property != nullptr ? *property : juce::var();
}

juce::Array<juce::var>* GetArrayProperty (const juce::var& object, const juce::String& name)
{
    const auto* property = FindProperty (object, name);
    if (property == nullptr)
        return nullptr;
    auto* array = property->getArray();
    if (array == nullptr || array->isEmpty())
        return nullptr;
    return array;
}

std::vector<juce::String> GetStringArrayProperty (const juce::var& object, const juce::String& name)
{
    std::vector<juce::String> result;
    if (const auto* array = GetArrayProperty (object, name))
        for (const auto& element : *array)
            result.push_back (element.toString());
    return result;
}

std::vector<juce::var> GetVarArrayProperty (const juce::var& object, const juce::String& name)
{
    std::vector<juce::var> result;
    if (const auto* array = GetArrayProperty (object, name))
        for (const auto& element : *array)
            result.push_back (element);
    return result;
}

std::vector<int> GetIntArrayProperty (const juce::var& object, const juce::String& name)
{
    std::vector<int> result;
    if (const auto* array = GetArrayProperty (object, name))
        for (const auto& element : *array)
            result.push_back (ToCheckedInt (element, 0));
    return result;
}

//==============================================================================
void MakeObject (juce::var& value)
{
    if (value.getDynamicObject() == nullptr)
        value = juce::var (new juce::DynamicObject());
}

void SetIntProperty (juce::var& object, const juce::String& name, int value)
{
    MakeObject (object);
    object.getDynamicObject()->setProperty (juce::Identifier (name), value);
}

void SetBoolProperty (juce::var& object, const juce::String& name, bool value)
{
    MakeObject (object);
    object.getDynamicObject()->setProperty (juce::Identifier (name), value);
}

void SetStringProperty (juce::var& object, const juce::String& name, const juce::String& value)
{
    MakeObject (object);
    object.getDynamicObject()->setProperty (juce::Identifier (name), value);
}

namespace
{
juce::Array<juce::var>& FindOrCreateArray (juce::var& object, const juce::String& name)
{
    MakeObject (object);
    if (auto* array = GetArrayProperty (object, name))
        return *array;
    object.getDynamicObject()->setProperty (juce::Identifier (name), juce::Array<juce::var>());
    return *object.getDynamicObject()->getProperty (juce::Identifier (name)).getArray();
}
} // namespace

void SetArrayProperty (juce::var& object, const juce::String& name, const std::vector<juce::var>& values, bool append)
{
    MakeObject (object);
    auto& array = FindOrCreateArray (object, name);
    if (values.empty())
    {
        array.clear();
        return;
    }
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (append)
            array.add (values[i]);
        else
            array.insert (static_cast<int> (i), values[i]);
    }
}

void SetStringArrayProperty (juce::var& object, const juce::String& name, const std::vector<juce::String>& values)
{
    std::vector<juce::var> asVars (values.begin(), values.end());
    SetArrayProperty (object, name, asVars, false);
}
} // namespace zov::sarvik

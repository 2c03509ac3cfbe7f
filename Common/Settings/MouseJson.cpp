#include "MouseJson.h"

#include "JsonFile.h"
#include <Common/System/UserFolders.h>

#include <Common/Logging/Logging.h>

namespace zov::sarvik
{
const char* const kMouseJsonLockName = "945F78F1-523C-4C3F-BB99-9A920E791221";

namespace
{
bool IsPaletteEffect (uint8_t effect)
{
    return effect == Colorful || effect == WaveFlow || effect == ColorCycleFlow;
}

// A hand-edited file may hold any number; narrowed to a byte as it is, 256 would turn the light
// off and 300 would become 44. Keep values to the record's range first.
uint8_t ReadBrightness (const juce::var& effectObject)
{
    return (uint8_t) juce::jlimit (0, 100, GetIntProperty (effectObject, "Brightness", 100));
}

uint8_t ReadSpeed (const juce::var& effectObject)
{
    return (uint8_t) juce::jlimit (0, 5, GetIntProperty (effectObject, "Speed", 3));
}

// SetArrayProperty puts values in front of what is there: clear first to replace the list.
void ReplaceArray (juce::var& object, const juce::String& name, const std::vector<juce::var>& values)
{
    SetArrayProperty (object, name, {});
    SetArrayProperty (object, name, values);
}

void ReplaceStringArray (juce::var& object, const juce::String& name, const std::vector<juce::String>& values)
{
    ReplaceArray (object, name, std::vector<juce::var> (values.begin(), values.end()));
}

using RecordReader = MacroSet (*) (const juce::var&);

// The element a record goes into the file as, built on the element it was read from: a field
// whose stored value reads as the record's value keeps its stored form (a hand-written "abc" or a
// missing key included), as do keys this program does not know; the other fields take the
// record's value. So a save changes in a record only what was changed in it.
juce::var MergeRecord (const juce::var& stored, const MacroSet& record, RecordReader read)
{
    auto fresh = MacroSetToJson (record);
    if (!stored.isObject())
        return fresh;

    const auto asRead = MacroSetToJson (read (stored));
    auto merged = stored.clone();
    for (const auto& p : fresh.getDynamicObject()->getProperties())
        if (juce::JSON::toString (asRead[p.name], true) != juce::JSON::toString (p.value, true))
            merged.getDynamicObject()->setProperty (p.name, p.value);
    return merged;
}

// Replaces the list by the records, each merged with the stored element of the same "ID".
void ReplaceMacroSets (juce::var& object, const juce::String& name, const std::vector<MacroSet>& records,
                       RecordReader read)
{
    auto stored = GetVarArrayProperty (object, name);
    std::vector<bool> used (stored.size(), false);
    std::vector<juce::var> values;
    for (const auto& r : records)
    {
        juce::var from;
        for (size_t i = 0; i < stored.size() && !r.ID.isEmpty(); ++i)
            if (!used[i] && stored[i].isObject() && stored[i]["ID"].toString() == r.ID)
            {
                used[i] = true;
                from = stored[i];
                break;
            }
        values.push_back (MergeRecord (from, r, read));
    }
    ReplaceArray (object, name, values);
}
} // namespace

MouseJson::MouseJson (const juce::File& f, const juce::String& lockName, const MouseJson* defaultStore)
    : file (f)
    , lock (lockName.toStdString())
    , defaults (defaultStore)
{
    Reload();
}

void MouseJson::Reload()
{
    // Without the lock the file is still read: saves replace it atomically, so the text is always
    // a whole document. Keeping the last document instead would show settings the file no longer
    // holds, and the next save would write them (or, before any good read, a lone key) over it.
    juce::var parsed;
    bool exists = false;
    {
        // A message thread only tries it: another program may hold it for seconds (the data
        // folder's rebuild).
        platform::ScopedUserLock scoped (lock, platform::LockWaitHere());
        if (!scoped.IsLocked())
            QZ_LOG_WARNING ("{} read without its lock: the lock is held elsewhere or cannot be had", file);
        parsed = ReadJsonFile (file);
        exists = file.existsAsFile();
    }

    // The defaults are reached with the lock released: their first read takes the same lock.
    if (parsed.getDynamicObject() == nullptr && exists)
    {
        // A file that is there but unreadable, or a document of another shape (a list, say):
        // a void document would read as brightness 0 and let the next save drop every other key,
        // and setters would find nothing to change. The file counts as broken: the next save keeps
        // it aside first. Until then the last good document, or the defaults, stand for it.
        brokenOnDisk = true;
        if (!root.isVoid())
            QZ_LOG_WARNING ("{} is not a settings document; keeping the last good document", file);
        else if (&Defaults() != this && Defaults().GetRoot().getDynamicObject() != nullptr)
        {
            QZ_LOG_WARNING ("{} is not a settings document; using defaults", file);
            root = Defaults().GetRoot().clone();
        }
        else
            QZ_LOG_WARNING ("{} does not parse; using defaults", file);
        return;
    }
    brokenOnDisk = false;
    root = parsed;
}

bool MouseJson::Save (juce::File* keptAs)
{
    if (root.isVoid())
    {
        QZ_LOG_WARNING ("{} not saved: no document", file);
        return false;
    }

    platform::ScopedUserLock scoped (lock, platform::LockWaitHere());
    if (!scoped.IsLocked())
    {
        // A message thread does not wait for it, and a save without it could land in a folder
        // the data folder's rebuild is about to replace: nothing is written, which the caller
        // tells (the user saves again).
        if (platform::IsNoWaitThread())
        {
            QZ_LOG_WARNING ("{} not saved: another program holds its lock", file);
            return false;
        }
        QZ_LOG_WARNING ("{} saved without its lock: the lock cannot be had", file);
    }

    if (!WriteJsonFile (file, root, brokenOnDisk, keptAs))
        return false;
    brokenOnDisk = false;
    return true;
}

bool MouseJson::StartFreshIfNoDocument()
{
    // A list is an "object" to the toolkit, but holds none of the settings.
    if (root.getDynamicObject() != nullptr)
        return false;

    QZ_LOG_WARNING ("{} holds no settings document; a new one is started from the defaults", file);
    root = Defaults().GetRoot().clone();
    if (root.getDynamicObject() == nullptr)
        root = juce::var (new juce::DynamicObject());
    return true;
}

//==============================================================================
std::vector<MacroSet> MouseJson::GetFunctions() const
{
    std::vector<MacroSet> list;
    for (const auto& item : GetVarArrayProperty (root, "Functions"))
        list.push_back (FunctionSetFromJson (item));
    return list;
}

void MouseJson::SetFunctions (const std::vector<MacroSet>& records)
{
    ReplaceMacroSets (root, "Functions", records, &FunctionSetFromJson);
}

std::vector<MacroSet> MouseJson::GetMacros() const
{
    std::vector<MacroSet> list;
    for (const auto& item : GetVarArrayProperty (root, "Macros"))
        list.push_back (MacroSetFromJson (item));
    return list;
}

void MouseJson::SetMacros (const std::vector<MacroSet>& records)
{
    ReplaceMacroSets (root, "Macros", records, &MacroSetFromJson);
}

uint8_t MouseJson::GetLanguage() const
{
    return (uint8_t) GetIntProperty (root, "Language", 0);
}

void MouseJson::SetLanguage (uint8_t language)
{
    SetIntProperty (root, "Language", language);
}

//==============================================================================
juce::var MouseJson::GetMouse() const
{
    // A copy of the var shares the object with root, so writes through it reach the document.
    return GetObjectProperty (root, "Mouse");
}

bool MouseJson::GetTurnOn() const
{
    return GetBoolProperty (GetMouse(), "TurnOn", true);
}

void MouseJson::SetTurnOn (bool on)
{
    auto mouse = GetMouse();
    if (mouse.isObject())
        SetBoolProperty (mouse, "TurnOn", on);
}

bool MouseJson::GetRingLightingTurnOn() const
{
    return GetBoolProperty (GetMouse(), "RingLightingTurnOn", true);
}

void MouseJson::SetRingLightingTurnOn (bool on)
{
    auto mouse = GetMouse();
    if (mouse.isObject())
        SetBoolProperty (mouse, "RingLightingTurnOn", on);
}

uint8_t MouseJson::GetCurrentEffect() const
{
    return (uint8_t) GetIntProperty (GetMouse(), "CurrentEffect", 0);
}

void MouseJson::SetCurrentEffect (uint8_t effect)
{
    auto mouse = GetMouse();
    if (mouse.isObject())
        SetIntProperty (mouse, "CurrentEffect", effect);
}

std::vector<uint32_t> MouseJson::GetFavoriteColors() const
{
    return ColoursFromStrings (GetStringArrayProperty (GetMouse(), "FavoriteColors"));
}

void MouseJson::SetFavoriteColors (const std::vector<uint32_t>& colours)
{
    auto mouse = GetMouse();
    if (mouse.isObject())
        ReplaceStringArray (mouse, "FavoriteColors", ColoursToStrings (colours));
}

//==============================================================================
juce::var MouseJson::FindEffectObject (const char* listName, uint8_t effect) const
{
    for (const auto& item : GetVarArrayProperty (GetMouse(), listName))
        if (item.isObject() && GetIntProperty (item, "Effect", 4) == effect)
            return item;
    return {};
}

const MouseJson& MouseJson::Defaults() const
{
    return defaults != nullptr ? *defaults : *GetDefaultMouseJson();
}

LightingEffect MouseJson::GetEffect (uint8_t effect) const
{
    LightingEffect r;
    auto obj = FindEffectObject ("SupportEffects", effect);
    if (!obj.isObject())
    {
        r.turnOn = 1;
        r.ringTurnOn = 1;
        r.effect = ColorCycleFlow;
        r.brightness = 100;
        r.speed = 3;
        return r;
    }

    r.turnOn = GetTurnOn() ? 1 : 0;
    r.ringTurnOn = GetRingLightingTurnOn() ? 1 : 0;
    r.effect = effect;
    r.brightness = ReadBrightness (obj);
    r.speed = ReadSpeed (obj);

    if (IsPaletteEffect (effect))
        return r;

    const auto colours = ColoursFromStrings (GetStringArrayProperty (obj, "Colours"));
    if (effect == WaveSimple)
    {
        if (colours.size() == 1)
            r.colourA = r.colourB = colours[0];
    }
    else if (colours.size() == 2)
    {
        r.colourB = colours[0];
        r.colourA = colours[1];
    }
    return r;
}

void MouseJson::SetEffect (uint8_t effect, const LightingEffect& record)
{
    auto obj = FindEffectObject ("SupportEffects", effect);
    if (!obj.isObject())
        return;

    SetIntProperty (obj, "Brightness", record.brightness);
    SetIntProperty (obj, "Speed", record.speed);

    std::vector<uint32_t> colours;
    if (effect == WaveSimple)
        colours = {record.colourB};
    else if (IsPaletteEffect (effect))
        colours = Defaults().GetEffectDefaultColours (effect);
    else
        colours = {record.colourB, record.colourA};
    ReplaceStringArray (obj, "Colours", ColoursToStrings (colours));
}

std::vector<LightingEffect> MouseJson::GetAllEffects() const
{
    std::vector<LightingEffect> list;
    for (auto e : kAllEffects)
        list.push_back (GetEffect (e));
    return list;
}

bool MouseJson::HasEffect (uint8_t effect) const
{
    return FindEffectObject ("SupportEffects", effect).isObject();
}

bool MouseJson::AddEffectIfMissing (uint8_t effect)
{
    if (HasEffect (effect))
        return true;
    auto* mouse = GetMouse().getDynamicObject();
    if (mouse == nullptr)
        return false;
    if (!mouse->getProperty ("SupportEffects").isArray())
        mouse->setProperty ("SupportEffects", juce::Array<juce::var>());
    auto* entry = new juce::DynamicObject();
    entry->setProperty ("Effect", (int) effect);
    // The copy shares the array with the document.
    auto list = mouse->getProperty ("SupportEffects");
    list.append (juce::var (entry));
    return true;
}

void MouseJson::ResetLightingToDefaults()
{
    StartFreshIfNoDocument(); // after it the document is an object
    if (GetMouse().getDynamicObject() == nullptr)
        root.getDynamicObject()->setProperty ("Mouse", juce::var (new juce::DynamicObject()));

    const auto& from = Defaults();
    SetCurrentEffect (from.GetCurrentEffect());
    SetTurnOn (from.GetTurnOn());
    SetRingLightingTurnOn (from.GetRingLightingTurnOn());
    for (auto effect : kAllEffects)
    {
        // An effect the defaults lack would read as another effect's record: leave it as it is.
        if (!from.HasEffect (effect))
            continue;
        AddEffectIfMissing (effect);
        SetEffect (effect, from.GetEffect (effect));
    }
    SetFavoriteColors (from.GetFavoriteColors());
}

uint8_t MouseJson::GetEffectSpeed (uint8_t effect) const
{
    auto obj = FindEffectObject ("SupportEffects", effect);
    return obj.isObject() ? ReadSpeed (obj) : (uint8_t) 0;
}

int MouseJson::GetEffectBrightness (uint8_t effect) const
{
    auto obj = FindEffectObject ("SupportEffects", effect);
    return obj.isObject() ? (int) ReadBrightness (obj) : 0;
}

std::vector<uint32_t> MouseJson::GetEffectDefaultColours (uint8_t effect) const
{
    return ColoursFromStrings (GetStringArrayProperty (FindEffectObject ("SupportEffects", effect), "Colours"));
}

std::map<uint8_t, int> MouseJson::GetEffectSupportSpeeds (uint8_t effect) const
{
    std::map<uint8_t, int> speeds;
    const auto values = GetIntArrayProperty (FindEffectObject ("EffectSupportSpeeds", effect), "Speeds");
    // Levels without a number stay out of the map, so lookups of them give "no value".
    for (size_t i = 0; i < values.size() && i < 5; ++i)
        speeds[(uint8_t) (i + 1)] = values[i];
    return speeds;
}

//==============================================================================
MouseJson* GetMouseJson()
{
    static MouseJson store (GetUserDataFile ("mouse.json"));
    store.Reload();
    return &store;
}

SettingsFileRescue RescueUnreadableMouseJson()
{
    auto* store = GetMouseJson();
    platform::ScopedUserLock held (store->GetLock(), platform::LockWaitHere());
    if (!held.IsLocked() && platform::IsNoWaitThread())
        return {SettingsFileRescue::Outcome::Fine, store->GetFile(), {}, false, true};
    store->Reload(); // as the file is while the lock is held
    return RescueSettingsFile (store->GetFile(), store->IsBrokenOnDisk(),
                               [store] (juce::File* keptAs)
                               {
                                   store->StartFreshIfNoDocument();
                                   return store->Save (keptAs);
                               });
}

MouseJson* GetDefaultMouseJson()
{
    // Its own defaults: a broken default_mouse.json has nothing to fall back on.
    static MouseJson store (GetProgramFolderFile ("default_mouse.json"), kMouseJsonLockName, &store);
    return &store;
}

int GetEffectSpeedValue (uint8_t effect, uint8_t level)
{
    const auto speeds = GetDefaultMouseJson()->GetEffectSupportSpeeds (effect);
    auto it = speeds.find (level);
    return it != speeds.end() ? it->second : 0;
}

uint8_t LocaleNameToLanguageId (const juce::String& localeName)
{
    if (localeName.equalsIgnoreCase ("ru-RU"))
        return 3;
    if (localeName.equalsIgnoreCase ("zh-CN"))
        return 2;
    if (localeName.equalsIgnoreCase ("en-US"))
        return 1;
    return 0;
}

std::vector<juce::String> ColoursToStrings (const std::vector<uint32_t>& colours)
{
    std::vector<juce::String> texts;
    for (auto c : colours)
        texts.push_back (juce::String::toHexString (c).paddedLeft ('0', 8).toUpperCase());
    return texts;
}

std::vector<uint32_t> ColoursFromStrings (const std::vector<juce::String>& texts)
{
    std::vector<uint32_t> colours;
    for (const auto& t : texts)
        colours.push_back ((uint32_t) t.getHexValue32());
    return colours;
}
} // namespace zov::sarvik

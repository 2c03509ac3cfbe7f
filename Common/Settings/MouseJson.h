#pragma once

#include "JsonFile.h"
#include "LightingEffect.h"
#include "MacroSet.h"

#include <Common/Platform/UserLock.h>

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace zov::sarvik
{
// Name of the per-user lock that every reader and writer of mouse.json takes.
extern const char* const kMouseJsonLockName; // "945F78F1-523C-4C3F-BB99-9A920E791221"

// The store of mouse.json (per user) or default_mouse.json (program folder): the file and its
// parsed document. Reload and Save take the per-user inter-process lock, so the settings program
// and the tray never read half a file; saves replace the file atomically.
//
// Accessors work on the document in memory; setters reach the disk only through Save. The store
// itself is not locked within a process: use it from one thread at a time (the message thread,
// or a thread holding the message-manager lock).
class MouseJson
{
public:
    // Reads the file (under the lock). defaults is the store whose colours SetEffect writes for the
    // palette effects; null means GetDefaultMouseJson().
    explicit MouseJson (const juce::File& file, const juce::String& lockName = kMouseJsonLockName,
                        const MouseJson* defaults = nullptr);

    // Re-reads the file under the lock (logged, and read all the same, when the lock cannot be
    // had; a message thread only tries it). A missing file gives a void document. A file that exists but does not parse, or holds
    // no object at its top, is broken: the store keeps the last good document (an empty one must
    // never be saved over the user's macros and lighting), or without one a copy of the defaults'
    // document, and the next save keeps the broken file aside as a rescue copy before it writes.
    void Reload();

    // Writes the document under the lock, atomically. False (logged) when nothing was written;
    // a void document is never written, nor is a message thread's save while another holds the
    // lock (a message thread only tries it). keptAs: the rescue copy the save made of the file on disk.
    bool Save (juce::File* keptAs = nullptr);

    // Gives a store without a document (the file is missing, or did not parse when first read)
    // a copy of the defaults' document, so a save of some records does not write a file that
    // holds them alone. An unreadable file is kept aside by that save. True when it did.
    bool StartFreshIfNoDocument();
    // The file on disk is there but holds no settings document (the next save keeps it aside).
    bool IsBrokenOnDisk() const { return brokenOnDisk; }

    const juce::File& GetFile() const { return file; }
    // The lock Reload and Save take (recursive for its holder: held around both, they wait no
    // more).
    platform::UserLock& GetLock() { return lock; }
    juce::var& GetRoot() { return root; }
    const juce::var& GetRoot() const { return root; }

    // "Functions" and "Macros".
    std::vector<MacroSet> GetFunctions() const;
    void SetFunctions (const std::vector<MacroSet>& records);
    std::vector<MacroSet> GetMacros() const;
    void SetMacros (const std::vector<MacroSet>& records);

    uint8_t GetLanguage() const;
    void SetLanguage (uint8_t language);

    // "Mouse" values. The setters change nothing when the document has no "Mouse" object.
    bool GetTurnOn() const;
    void SetTurnOn (bool on);
    bool GetRingLightingTurnOn() const;
    void SetRingLightingTurnOn (bool on);
    uint8_t GetCurrentEffect() const;
    void SetCurrentEffect (uint8_t effect);
    std::vector<uint32_t> GetFavoriteColors() const;
    void SetFavoriteColors (const std::vector<uint32_t>& colours);

    // Per-effect lighting in "Mouse"."SupportEffects". SetEffect changes nothing for an effect
    // without an object; GetEffect of such an effect gives effect 4 with brightness 100, speed 3.
    LightingEffect GetEffect (uint8_t effect) const;
    void SetEffect (uint8_t effect, const LightingEffect& record);
    // Effects 0, 1, 2, 3, 7, 4, 5 in this order.
    std::vector<LightingEffect> GetAllEffects() const;

    // Whether "SupportEffects" holds an object for the effect.
    bool HasEffect (uint8_t effect) const;
    // Gives the effect an object in "SupportEffects" when it has none, so SetEffect can fill it
    // (an older file may lack some). False when the document has no "Mouse" object.
    bool AddEffectIfMissing (uint8_t effect);

    // Puts the lighting back to the defaults' values: the current effect, both switches, the
    // brightness, speed and colours of every effect the defaults hold (an effect the file lacks
    // gets its object) and the favourite colours. A document without a "Mouse" object gets one;
    // a store without a document starts from the defaults. Saving is the caller's step.
    void ResetLightingToDefaults();
    uint8_t GetEffectSpeed (uint8_t effect) const;  // 3 without "Speed", 0 without object
    int GetEffectBrightness (uint8_t effect) const; // 100 without "Brightness", 0 without object
    std::vector<uint32_t> GetEffectDefaultColours (uint8_t effect) const;
    std::map<uint8_t, int> GetEffectSupportSpeeds (uint8_t effect) const; // level 1..5 -> value

    static constexpr uint8_t kAllEffects[7] = {0, 1, 2, 3, 7, 4, 5};

private:
    juce::var GetMouse() const;
    juce::var FindEffectObject (const char* listName, uint8_t effect) const;
    const MouseJson& Defaults() const;

    juce::File file;
    juce::var root;
    platform::UserLock lock;
    const MouseJson* defaults;
    bool brokenOnDisk = false; // the file on disk is kept aside by the next save
};

// When mouse.json is there but holds no settings (unreadable, broken, or a link or special file
// in its place), keeps it aside and writes the program's document in its place at once, so the
// copy can be named to the user; a folder in its place is reported too (message thread, which only
// tries the lock: busy when it is held).
SettingsFileRescue RescueUnreadableMouseJson();
// The per-user mouse.json store, re-read (under the lock) on every call.
MouseJson* GetMouseJson();
// The program folder's default_mouse.json, read once per process.
MouseJson* GetDefaultMouseJson();

// The speed value of an effect's level from default_mouse.json; 0 when there is none.
int GetEffectSpeedValue (uint8_t effect, uint8_t level);
// "ru-RU" 3, "zh-CN" 2, "en-US" 1 (any case); 0 otherwise.
uint8_t LocaleNameToLanguageId (const juce::String& localeName);
// Colours as "AARRGGBB" texts and back (non-hex characters are skipped when reading).
std::vector<juce::String> ColoursToStrings (const std::vector<uint32_t>& colours);
std::vector<uint32_t> ColoursFromStrings (const std::vector<juce::String>& texts);
} // namespace zov::sarvik

/*
 * Keeps one process-wide cache of the current mouse's info and its button macros, guarded by a
 * shared_mutex: getters take it shared, setters exclusively. Device reads run without that lock,
 * and their results are stored only when the device path still matches the cached mouse, compared
 * ignoring case, so a read for a mouse that was replaced is dropped. SetMouseInfo clears the
 * macros when the path changes, and OnMouseRemoved resets both.
 */
#include "MouseDataCache.h"

#include "MouseMacroCommon.h"
#include "SarvikMouseManager.h"

#include <Common/Logging/Logging.h>

namespace zov
{
// Read without creationMutex on the fast path; stored only after the cache is fully built.
std::atomic<MouseDataCache*> MouseDataCache::instance{nullptr};
std::mutex MouseDataCache::creationMutex;

namespace
{
sarvik::MacroSet NewButtonMacro()
{
    sarvik::MacroSet m;
    m.RepeatOption = 1;
    m.PredefinedMacroID = sarvik::kPredefinedNone;
    return m;
}
} // namespace

MouseDataCache* MouseDataCache::GetInstance (bool readMacros)
{
    if (auto* existing = instance.load())
        return existing;

    // Second check under the lock, so two threads racing past the first check build only one
    // cache; the device reads below run while creationMutex is held.
    std::lock_guard<std::mutex> guard (creationMutex);
    if (auto* existing = instance.load())
        return existing;

    auto* cache = new MouseDataCache();
    // The manager is made on the device worker; before it exists no mouse is known.
    if (auto* manager = SarvikMouseManager::GetInstanceWithoutCreating())
        cache->mouseInfo = manager->GetFirstMouseInfo();
    if (readMacros)
        cache->macros = ReadAllButtonMacros (cache->mouseInfo);
    instance.store (cache);
    return cache;
}

MouseDataCache* MouseDataCache::GetInstanceWithoutCreating()
{
    return instance.load();
}

void MouseDataCache::DeleteInstance()
{
    std::lock_guard<std::mutex> guard (creationMutex);
    // Deleting when no instance exists does nothing.
    delete instance.load();
}

MouseDataCache::~MouseDataCache()
{
    MouseDataCache* self = this;
    // Clears instance only if it still points at this object, so deleting another cache leaves the
    // published one in place.
    instance.compare_exchange_strong (self, nullptr);
}

const std::vector<int>& MouseDataCache::GetMouseButtons()
{
    static const std::vector<int> buttons{1, 2, 3, 4, 5, 6, 7};
    return buttons;
}

namespace
{
// The macros read; whole is false when the mouse stopped answering before every read was done.
std::map<int, CachedButtonMacro> ReadCachedButtonMacros (const SarvikMouseInfo& record, bool& whole)
{
    std::map<int, CachedButtonMacro> result;
    whole = true;
    if (record.connectionType == ConnectionNone || SarvikMouseManager::GetInstanceWithoutCreating() == nullptr)
        return result;

    // A mouse that does not answer the button read would not answer the seven name reads
    // either: each would cost a full retry cycle. Stop here.
    const auto buttons = SarvikMouseManager::GetButtonInfo (record.devicePath);
    // A zero in entry 0 is taken as no answer; entries 1 to 7 hold each button's function.
    if (buttons[0] == 0)
    {
        whole = false;
        return result;
    }

    for (int t : MouseDataCache::GetMouseButtons())
    {
        // A button left at its default function has no macro to read and is not a failure.
        if (buttons[(size_t) t] == sarvik::ButtonFunctionDefault)
            continue;

        CachedButtonMacro entry{NewButtonMacro(), {}};
        const auto read = sarvik::ReadButtonMacroChecked (record, sarvik::ToMacroIndex (t), entry.macro, entry.keyData);
        // Any other result skips this button and goes on to the next.
        if (read == sarvik::MacroReadResult::Read)
            result[t] = std::move (entry);
        else if (read == sarvik::MacroReadResult::DeviceFailed)
        {
            whole = false;
            break; // the mouse went silent: leave the other buttons unread
        }
    }
    return result;
}
} // namespace

// Returns whatever was read, even when the mouse stopped answering partway.
std::map<int, CachedButtonMacro> MouseDataCache::ReadAllButtonMacros (const SarvikMouseInfo& record)
{
    bool whole = true;
    return ReadCachedButtonMacros (record, whole);
}

std::optional<std::map<int, CachedButtonMacro>> MouseDataCache::ReadAllButtonMacrosAnswered (
    const SarvikMouseInfo& record)
{
    bool whole = true;
    auto read = ReadCachedButtonMacros (record, whole);
    // An incomplete read gives nullopt, so a caller can keep what it already has instead of a
    // partial map.
    if (!whole)
        return std::nullopt;
    return read;
}

//==============================================================================
SarvikMouseInfo MouseDataCache::GetMouseInfo() const
{
    std::shared_lock<std::shared_mutex> guard (lock);
    return mouseInfo;
}

std::optional<CachedButtonMacro> MouseDataCache::GetMacro (int buttonType) const
{
    std::shared_lock<std::shared_mutex> guard (lock);
    auto it = macros.find (buttonType);
    if (it == macros.end())
        return std::nullopt;
    return it->second;
}

std::map<int, juce::String> MouseDataCache::GetMacroNames() const
{
    std::shared_lock<std::shared_mutex> guard (lock);
    std::map<int, juce::String> names;
    for (const auto& [t, entry] : macros)
        names[t] = entry.macro.Name;
    return names;
}

void MouseDataCache::SetMouseInfo (const SarvikMouseInfo& record)
{
    std::unique_lock<std::shared_mutex> guard (lock);
    // A different mouse: the old macros are dropped before its info is stored.
    if (!mouseInfo.devicePath.equalsIgnoreCase (record.devicePath))
        macros.clear();
    mouseInfo = record;
}

bool MouseDataCache::SetMacros (const SarvikMouseInfo& record, std::map<int, CachedButtonMacro> read)
{
    std::unique_lock<std::shared_mutex> guard (lock);
    // Read for a mouse that is no longer the current one: its macros are not this mouse's.
    if (!mouseInfo.devicePath.equalsIgnoreCase (record.devicePath))
        return false;
    macros = std::move (read);
    return true;
}

void MouseDataCache::ReloadMacros()
{
    const auto record = GetMouseInfo();
    // Read without the lock; SetMacros drops the result if the mouse changed meanwhile.
    SetMacros (record, ReadAllButtonMacros (record));
}

void MouseDataCache::ReloadMacrosOnReset (const SarvikMouseInfo& record)
{
    // Nothing is reread when resetNotice is zero.
    if (record.resetNotice == 0)
        return;
    SetMacros (record, ReadAllButtonMacros (record));
}

void MouseDataCache::ReloadMacro (int buttonType)
{
    if (SarvikMouseManager::GetInstanceWithoutCreating() == nullptr)
        return;

    const auto record = GetMouseInfo();
    if (record.connectionType == ConnectionNone)
        return;

    const auto buttons = SarvikMouseManager::GetButtonInfo (record.devicePath);
    // Only types 1 to 7 index the button array; no answer or a default-function button leaves the
    // cache unchanged.
    if (buttons[0] == 0 || buttonType < 1 || buttonType > 7)
        return;
    if (buttons[(size_t) buttonType] == sarvik::ButtonFunctionDefault)
        return;

    CachedButtonMacro entry{NewButtonMacro(), {}};
    // On a failed read the cached entry, if any, stays.
    if (!sarvik::ReadButtonMacro (record, sarvik::ToMacroIndex (buttonType), entry.macro, entry.keyData))
        return;
    std::unique_lock<std::shared_mutex> guard (lock);
    // Stored only if the cached mouse is still the one that was read.
    if (mouseInfo.devicePath.equalsIgnoreCase (record.devicePath))
        macros[buttonType] = std::move (entry);
}

void MouseDataCache::RemoveMacro (int buttonType)
{
    std::unique_lock<std::shared_mutex> guard (lock);
    macros.erase (buttonType);
}

void MouseDataCache::OnMouseRemoved (const SarvikMouseInfo& record)
{
    std::unique_lock<std::shared_mutex> guard (lock);
    // Removing any other mouse leaves the cache alone.
    if (!mouseInfo.devicePath.equalsIgnoreCase (record.devicePath))
        return;
    mouseInfo = SarvikMouseInfo();
    macros.clear();
}
} // namespace zov

#pragma once

#include "MacroKeyData.h"
#include "SarvikMouseInfo.h"

#include <Common/Settings/MacroSet.h>

#include <juce_events/juce_events.h>

#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

namespace zov
{
// A button's macro as read back from the mouse, with its key data in the core's form.
struct CachedButtonMacro
{
    sarvik::MacroSet macro;
    MacroKeyData keyData;
};

// The settings program's copy of the current mouse and of the macros on its buttons, behind a
// reader/writer lock: device callbacks and workers update it while the message thread reads.
//
// The reloads read the mouse without holding the lock and then swap in what they read, so a
// mouse that stops answering never holds up a reader of the cache (the message thread). It
// costs one retry cycle: the macro reads stop at the first failed device read. The reloads are
// device work: they run on the device thread (MouseWork), never on the message thread.
class MouseDataCache : public juce::DeletedAtShutdown
{
public:
    // Created on first use with the manager's first mouse and, when readMacros, its button
    // macros (the settings program reads them on the device thread and hands them to SetMacros).
    static MouseDataCache* GetInstance (bool readMacros = true);
    static MouseDataCache* GetInstanceWithoutCreating();
    // Destroys the cache now; tests and orderly shutdown.
    static void DeleteInstance();

    ~MouseDataCache() override;

    SarvikMouseInfo GetMouseInfo() const;
    std::optional<CachedButtonMacro> GetMacro (int buttonType) const;
    std::map<int, juce::String> GetMacroNames() const;

    // A record of another mouse drops the macros held: they were the previous mouse's.
    void SetMouseInfo (const SarvikMouseInfo& record);
    void ReloadMacros();
    // Takes macros read from the mouse of record (ReadAllButtonMacros, on another thread); false
    // and nothing changed when that mouse is no longer the current one.
    bool SetMacros (const SarvikMouseInfo& record, std::map<int, CachedButtonMacro> read);
    // Re-reads the given mouse's macros when it reports a reset; the current record stays, and
    // macros of a mouse that is no longer the current one are dropped.
    void ReloadMacrosOnReset (const SarvikMouseInfo& record);
    // Re-reads one button; a button back on its factory function, or one whose read fails, keeps
    // its entry (callers remove it with RemoveMacro).
    void ReloadMacro (int buttonType);
    void RemoveMacro (int buttonType);
    // Empties the cache when the given mouse is the current one (paths compared ignoring case).
    void OnMouseRemoved (const SarvikMouseInfo& record);

    // The seven button types 1 to 7.
    static const std::vector<int>& GetMouseButtons();

    // The macros of every button of a mouse that does not have its factory function; takes no
    // lock and makes no device call for the empty record.
    static std::map<int, CachedButtonMacro> ReadAllButtonMacros (const SarvikMouseInfo& record);
    // The same, or none when the mouse did not answer every read: what a page shows after a
    // silence must be the mouse's whole state, not the part read before it fell silent again.
    static std::optional<std::map<int, CachedButtonMacro>> ReadAllButtonMacrosAnswered (const SarvikMouseInfo& record);

private:
    MouseDataCache() = default;

    mutable std::shared_mutex lock;
    SarvikMouseInfo mouseInfo;
    std::map<int, CachedButtonMacro> macros;

    static std::atomic<MouseDataCache*> instance;
    static std::mutex creationMutex;
};
} // namespace zov

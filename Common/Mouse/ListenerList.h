#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zov
{
// Listeners kept under generated UUID keys, safe to call from any thread.
//
// - Call runs over a snapshot, with no lock held while a listener runs, so a listener may add or
//   remove listeners (itself included) and may wait for another thread.
// - A listener removed before its turn in a running call is skipped.
// - Remove waits until calls of that listener running on other threads have returned, so an
//   object can remove its listeners in its destructor and is never called afterwards. A listener
//   that removes itself from inside its own call does not wait for itself.
// - Empty function objects are refused: they would throw out of a call on a device thread.
template <typename... Args>
class ListenerList
{
public:
    using Function = std::function<void (Args...)>;

    // The new key, or an empty key when fn is empty (nothing is stored then).
    juce::String Add (Function fn)
    {
        if (!fn)
            return {};

        auto entry = std::make_shared<Entry>();
        entry->key = juce::Uuid().toString();
        entry->fn = std::move (fn);
        auto key = entry->key;

        std::lock_guard<std::mutex> lock (mutex);
        entries.push_back (std::move (entry));
        return key;
    }

    // True when the key was present.
    bool Remove (const juce::String& key)
    {
        std::shared_ptr<Entry> entry;
        {
            std::lock_guard<std::mutex> lock (mutex);
            auto it = std::find_if (entries.begin(), entries.end(), [&] (const auto& e) { return e->key == key; });
            if (it == entries.end())
                return false;
            entry = *it;
            entries.erase (it);
        }
        Retire (*entry);
        return true;
    }

    void Clear()
    {
        std::vector<std::shared_ptr<Entry>> old;
        {
            std::lock_guard<std::mutex> lock (mutex);
            old.swap (entries);
        }
        for (auto& e : old)
            Retire (*e);
    }

    bool Contains (const juce::String& key) const
    {
        std::lock_guard<std::mutex> lock (mutex);
        return std::any_of (entries.begin(), entries.end(), [&] (const auto& e) { return e->key == key; });
    }

    size_t Size() const
    {
        std::lock_guard<std::mutex> lock (mutex);
        return entries.size();
    }

    void Call (Args... args) const
    {
        std::vector<std::shared_ptr<Entry>> snapshot;
        {
            std::lock_guard<std::mutex> lock (mutex);
            snapshot = entries;
        }

        const auto self = std::this_thread::get_id();
        for (auto& entry : snapshot)
        {
            {
                std::lock_guard<std::mutex> lock (entry->stateMutex);
                if (entry->removed)
                    continue;
                entry->callers.push_back (self);
            }

            struct Leave
            {
                Entry& e;
                std::thread::id id;
                ~Leave()
                {
                    std::lock_guard<std::mutex> lock (e.stateMutex);
                    e.callers.erase (std::find (e.callers.begin(), e.callers.end(), id));
                    e.idle.notify_all();
                }
            } leave{*entry, self};

            entry->fn (args...);
        }
    }

private:
    struct Entry
    {
        juce::String key;
        Function fn;
        std::mutex stateMutex;
        std::condition_variable idle;
        std::vector<std::thread::id> callers; // threads inside fn right now
        bool removed = false;
    };

    static void Retire (Entry& e)
    {
        const auto self = std::this_thread::get_id();
        std::unique_lock<std::mutex> lock (e.stateMutex);
        e.removed = true;
        e.idle.wait (
            lock,
            [&] { return std::all_of (e.callers.begin(), e.callers.end(), [&] (auto id) { return id == self; }); });
    }

    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries; // in subscription order
};
} // namespace zov

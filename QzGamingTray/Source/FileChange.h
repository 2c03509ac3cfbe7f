#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <tuple>

namespace zov::tray
{
// Whether a file changed since the last look, by its identity (inode), size and modification
// time, so a poll reads and parses the file only after someone saved it. The first look, and a
// file that appears or goes, count as changes.
class FileChange
{
public:
    explicit FileChange (juce::File fileToWatch)
        : file (std::move (fileToWatch))
    {
    }

    bool Changed()
    {
        std::optional<Stamp> now;
        if (file.existsAsFile())
            now = Stamp{file.getFileIdentifier(), file.getSize(), file.getLastModificationTime().toMilliseconds()};
        const bool changed = !looked || now != last;
        looked = true;
        last = now;
        return changed;
    }

private:
    using Stamp = std::tuple<juce::uint64, juce::int64, juce::int64>;
    juce::File file;
    bool looked = false;
    std::optional<Stamp> last;
};
} // namespace zov::tray

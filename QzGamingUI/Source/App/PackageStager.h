#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace zov
{
// Bounds of an unpacked package.
struct PackageLimits
{
    int maxEntries = 4096;
    juce::int64 maxUnpackedBytes = 1024ll * 1024 * 1024;
    int maxPathUnits = 259; // UTF-16 units of a full unpacked path (the Windows path limit)
};

struct StagedPackage
{
    juce::File program; // the one top-level file with the wanted extension; empty on failure
    juce::String error; // why the package was refused, for the log

    bool Ok() const { return program != juce::File(); }
};

// Turns a downloaded package into files that may be run or flashed. Before anything is
// unpacked: the file's SHA-256 must equal the expected hex digest; every entry name must be
// relative (no "..", no drive, no leading separator, no backslash, no control characters) and
// no entry a symbolic link; the entry count is bounded; exactly one top-level file may carry the
// wanted extension. Then the entries are written into `folder` (which must be empty and fresh),
// the unpacked size bounded on the bytes actually written. Nothing is ever written outside the
// folder, and a refused or cancelled staging removes what it wrote (the package stays).
// `cancelled` is asked between digest blocks and between written blocks and files; once it
// answers true the staging stops with the error "cancelled".
using StagingCancel = std::function<bool()>;
StagedPackage StagePackage (const juce::File& package, const juce::String& expectedSha256, const juce::File& folder,
                            const juce::String& extension, const PackageLimits& limits = {},
                            const StagingCancel& cancelled = {});

// The lower-case hex SHA-256 of a file, read in blocks; empty when it cannot be read or the
// digest was cancelled.
juce::String FileSha256 (const juce::File& file, const StagingCancel& cancelled = {});

// Whether a text is a SHA-256 digest in hex (64 digits, either case).
bool IsSha256Hex (const juce::String& text);

// Whether a zip entry name is a safe relative path (the entry-name rule above).
bool IsSafeEntryName (const juce::String& name);
} // namespace zov

#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace zov::sarvik
{
// Replaces target with the given bytes so that target always holds either its old or its new
// content, even when the process dies mid-way: the bytes go to a temporary file in the same
// folder, which is synced and renamed over target (keeping target's permission bits), then the
// folder is synced. An empty folder standing at target is removed first. On failure the
// temporary file is removed, target is untouched and error says why.
bool ReplaceFileAtomically (const juce::File& target, const void* data, size_t size, juce::String& error);
} // namespace zov::sarvik

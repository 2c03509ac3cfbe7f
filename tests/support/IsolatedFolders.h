#pragma once

#include <string>

namespace qztest
{
// Points HOME and the XDG folders (the runtime folder included) of this process, and so of
// everything it starts, at a fresh private folder, removed when the process ends. Every suite's
// main calls it before anything runs: no suite writes into the real home, its settings or the
// user's runtime folder, where the user's own programs keep their locks. Idempotent; the root
// of the folders.
const std::string& IsolateUserFolders();

// What the main of a suite without windows sets DISPLAY to when none is set: a display that
// cannot be reached (the toolkit would otherwise reach for ":0", on a shared machine someone
// else's X server). The end-to-end kit reads it as no display.
constexpr const char* kNoDisplay = "unix:/nonexistent/qztest-no-display";
} // namespace qztest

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
} // namespace qztest

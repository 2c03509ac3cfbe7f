#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Removing whole folders without ever following a link: a symbolic link (Windows: any reparse
// point, e.g. a junction) inside the tree is removed itself, never what it points to, so a
// link planted in a folder being removed cannot make us delete something elsewhere.
namespace zov::platform
{
struct RemoveTreeOptions
{
    // Linux: only entries owned by this uid are removed; others (and what is inside them) are
    // left and make the result false. The top itself must be owned by it. Ignored on Windows.
    std::optional<std::uint32_t> owner;
};

struct RemoveTreeResult
{
    bool removed = false; // the path is gone (also true when it did not exist)
    int error = 0;        // errno / GetLastError of the first failure
    std::string failedPath;
};

// Removes a file, a link or a folder with everything in it. A path whose last part is a link
// removes the link.
RemoveTreeResult RemoveTree (const std::string& path, const RemoveTreeOptions& options = {});
} // namespace zov::platform

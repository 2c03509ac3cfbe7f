// What the atomic writer leaves behind when its process dies between creating its temporary file
// and renaming it: found by name, removed once the writer is gone.
#include "AtomicFile.h"

#include "ProcessTable.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace zov::platform
{
namespace
{
// Digits only, then the given separator (or the end): the number, or nothing.
bool TakeNumber (const std::string& text, std::size_t& at, std::uint64_t& value)
{
    const auto start = at;
    value = 0;
    // At most 19 digits are taken, and these always fit in 64 bits; a 20th digit stops the loop
    // and then fails the check below, so an overlong number is refused rather than wrapped.
    while (at < text.size() && std::isdigit (static_cast<unsigned char> (text[at])) && at - start < 19)
        value = value * 10 + static_cast<std::uint64_t> (text[at++] - '0');
    return at > start && (at == text.size() || !std::isdigit (static_cast<unsigned char> (text[at])));
}
} // namespace

// Parses from the last ".tmp-": for ".mouse.json.tmp-4321-7-123456" the fields are 4321, 7 and
// 123456, and the result is 4321.
std::uint32_t TemporaryFileWriter (const std::string& fileName)
{
    const auto marker = fileName.rfind (".tmp-");
    // The name must start with a dot and keep at least one character between the dot and the
    // marker.
    if (fileName.size() < 2 || fileName[0] != '.' || marker == std::string::npos || marker < 2)
        return 0;
    std::size_t at = marker + 5;
    std::uint64_t pid = 0, count = 0, ticks = 0;
    // Each field must be followed by exactly one '-', and the third must end the name; anything
    // else gives 0.
    if (!TakeNumber (fileName, at, pid) || at >= fileName.size() || fileName[at++] != '-' ||
        !TakeNumber (fileName, at, count) || at >= fileName.size() || fileName[at++] != '-' ||
        !TakeNumber (fileName, at, ticks) || at != fileName.size())
        return 0;
    // Zero, or a value too large for a 32-bit process id, is not a writer.
    return pid > 0 && pid <= 0xffffffffu ? static_cast<std::uint32_t> (pid) : 0;
}

std::vector<std::string> RemoveStaleTemporaryFiles (const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::pair<fs::path, std::uint32_t>> candidates;
    std::error_code ec;
    // A listing error ends the scan quietly; the candidates found so far are still handled.
    for (fs::directory_iterator it (fs::u8path (folder), ec), end; !ec && it != end; it.increment (ec))
    {
        const auto writer = TemporaryFileWriter (it->path().filename().u8string());
        std::error_code kindError;
        // symlink_status looks at the entry itself, so a link with a matching name is never a
        // candidate and what it points to is never removed.
        if (writer != 0 && it->symlink_status (kindError).type() == fs::file_type::regular)
            candidates.emplace_back (it->path(), writer);
    }
    std::vector<std::string> removed;
    if (candidates.empty())
        return removed;
    // The process table is read only when there is something to remove.
    const auto processes = GetProcessTable().List();
    for (const auto& [path, writer] : candidates)
    {
        // Any process now holding that id counts as the writer, so a reused id keeps the file
        // until a later scan.
        const bool running = std::any_of (processes.begin(), processes.end(),
                                          [w = writer] (const ProcessEntry& p) { return p.pid == w; });
        std::error_code removeError;
        // A failed removal is left out of the result and does not stop the others.
        if (!running && fs::remove (path, removeError))
            removed.push_back (path.filename().u8string());
    }
    return removed;
}
} // namespace zov::platform

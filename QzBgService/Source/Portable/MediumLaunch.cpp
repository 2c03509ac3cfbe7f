/*
 * Holds the platform-independent parts of the tray launch: mapping a label RID to a level, and
 * composing the medium command line within platform::kStartCommandMax.
 */
#include "MediumLaunch.h"

#include <Common/Platform/QuotedCommand.h>

namespace zov::bg
{
int IntegrityLevelFromRid (std::uint32_t rid)
{
    switch (rid)
    {
        case 0x2000:
            return 2;
        case 0x3000:
            return 3;
        case 0x4000:
            return 4;
        default:
            return 1;
    }
}

std::optional<std::string> ComposeMediumCommand (const std::string& programPath, const std::string& arguments)
{
    const auto first = programPath.find_first_not_of (" \t");
    // Only the first non-blank character counts, so "  'a b'" is kept as it is, while a path made
    // only of blanks goes to QuoteUnlessQuoted.
    const bool quoted = first != std::string::npos && (programPath[first] == '"' || programPath[first] == '\'');
    const auto program = quoted ? programPath : platform::QuoteUnlessQuoted (programPath);
    return platform::ComposeCommand (program, arguments, platform::kStartCommandMax);
}
} // namespace zov::bg

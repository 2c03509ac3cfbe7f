// The pure tables shared by the service and the background program: quoting, the buffer
// bounds, integrity levels and the accounts the clean-up skips.
#include <Portable/MediumLaunch.h>
#include <Portable/UninstallCleanup.h>

#include <Common/Platform/QuotedCommand.h>

#include <gtest/gtest.h>

namespace
{
using namespace zov;

TEST (CommandTables, MediumCommandQuotesUnlessQuotedAndKeepsTheBound)
{
    // Each row is a path, its arguments and the expected command.
    struct Case
    {
        std::string path, arguments, expected;
    };
    // An unquoted path is wrapped in double quotes. One already quoted with double or single
    // quotes, even after leading spaces, is kept as it is. A lone trailing quote is dropped before
    // quoting, an empty path becomes a pair of quotes, and non-empty arguments follow after one
    // space.
    const Case cases[] = {
        {"C:\\Windows\\explorer.exe", "\"C:\\P\\WvGamingTray.exe\"",
         "\"C:\\Windows\\explorer.exe\" \"C:\\P\\WvGamingTray.exe\""},
        {"\"C:\\a b\\x.exe\"", "", "\"C:\\a b\\x.exe\""},
        {"  'C:\\x.exe'", "-y", "  'C:\\x.exe' -y"},
        {"C:\\x.exe\"", "", "\"C:\\x.exe\""},
        {"", "", "\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ (bg::ComposeMediumCommand (c.path, c.arguments).value_or ("<refused>"), c.expected) << c.path;

    // total - 2 characters plus the two added quotes make a command total units long. 519 is
    // accepted and 520 refused, so 519 is the longest allowed.
    for (std::size_t total : {519u, 520u})
    {
        const auto command = bg::ComposeMediumCommand (std::string (total - 2, 'x'), "");
        EXPECT_EQ (command.has_value(), total == 519) << total;
    }
    // The bound counts UTF-16 units: a character outside the basic plane takes two.
    EXPECT_EQ (platform::Utf16Length ("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"), 5u);
}

TEST (CommandTables, IntegrityLevelFromTheLabelRid)
{
    // 0x1000, 0x2000, 0x3000 and 0x4000 give levels 1 to 4. Any other value gives 1, whether it is
    // zero, falls between steps like 0x2100, or lies above like 0x5000.
    const std::pair<std::uint32_t, int> rows[] = {{0x1000, 1}, {0x2000, 2}, {0x3000, 3}, {0x4000, 4},
                                                  {0x0000, 1}, {0x2100, 1}, {0x5000, 1}};
    for (const auto& [rid, level] : rows)
        EXPECT_EQ (bg::IntegrityLevelFromRid (rid), level) << std::hex << rid;
}

TEST (CommandTables, BuiltInAccountsAreSkippedByWholeName)
{
    // Matching ignores case but needs the whole name. Guestbook and MyGuest only contain a skipped
    // name, admin is not one, and an empty name is not skipped.
    const std::pair<const char*, bool> rows[] = {
        {"Administrator", true}, {"ADMINISTRATOR", true}, {"guest", true},  {"GUEST", true}, {"DefaultAccount", true},
        {"Guestbook", false},    {"MyGuest", false},      {"admin", false}, {"", false},
    };
    for (const auto& [name, skipped] : rows)
        EXPECT_EQ (service::IsSkippedAccountName (name), skipped) << name;
}
} // namespace

/*
 * Checks the command-line entry points from Logging.h. RunWithCommandLineArgs, given wide
 * arguments or none, must call back with a UTF-8 argc/argv whose argv[argc] is null.
 * detail::TakeVerbosityOption must strip every -v option from such an array, return the level of
 * the last one, and write to standard error only for a malformed value.
 */
#include <Common/Logging/Logging.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Reads exactly argc entries and never the terminating null, so a wrong argc shows up as a size
// mismatch with the expected list.
std::vector<std::string> Collect (int argc, char** argv)
{
    std::vector<std::string> result;
    for (int i = 0; i < argc; ++i)
        result.emplace_back (argv[i]);
    return result;
}
} // namespace

// Each argument arrives whole and terminated, including ones outside ASCII, and the array ends
// with a null entry.
TEST (CommandLine, WideArgumentsArriveAsWholeUtf8Texts)
{
    const wchar_t* wide[] = {L"C:\\Program Files\\WvGamingUI.exe", L"-v", L"2", L"--lang=\u0440\u0443\u0441", L""};
    std::vector<std::string> seen;
    zov::RunWithCommandLineArgs (5, wide,
                                 [&] (int& argc, char** argv)
                                 {
                                     EXPECT_EQ (argv[argc], nullptr);
                                     seen = Collect (argc, argv);
                                 });
    EXPECT_EQ (seen, (std::vector<std::string>{"C:\\Program Files\\WvGamingUI.exe", "-v", "2",
                                               "--lang=\xd1\x80\xd1\x83\xd1\x81", ""}));
}

TEST (CommandLine, ProcessArgumentsStartWithTheProgram)
{
    std::vector<std::string> seen;
    zov::RunWithCommandLineArgs (
        [&] (int& argc, char** argv)
        {
            EXPECT_EQ (argv[argc], nullptr);
            seen = Collect (argc, argv);
        });
    ASSERT_FALSE (seen.empty());
    // Only the program name is checked, because the later arguments depend on how the tests were
    // launched.
    EXPECT_NE (seen[0].find ("logging_test"), std::string::npos);
}

// The verbosity option is taken out; everything else stays, in order.
TEST (CommandLine, VerbosityOptionTable)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::optional<spdlog::level::level_enum> level;
        std::vector<std::string> rest;
    };
    using L = spdlog::level::level_enum;
    const Case cases[] = {
        {{"prog", "--fw-default"}, std::nullopt, {"prog", "--fw-default"}},
        {{"prog", "-v", "2", "--close", "x"}, L::trace, {"prog", "--close", "x"}},
        {{"prog", "--close", "-v", "INFO"}, L::info, {"prog", "--close"}},
        {{"prog", "-vWARNING"}, L::warn, {"prog"}},
        {{"prog", "-v=ERROR"}, L::err, {"prog"}},
        {{"prog", "-v", "FATAL"}, L::critical, {"prog"}},
        {{"prog", "-v", "-3"}, L::critical, {"prog"}},
        {{"prog", "-v", "-5"}, L::off, {"prog"}},
        {{"prog", "-v", "OFF", "-v", "0"}, L::info, {"prog"}}, // the last one counts
        {{"prog", "-v", "2x"}, std::nullopt, {"prog"}},        // malformed: default kept
        {{"prog", "-v", "warning"}, std::nullopt, {"prog"}},   // names are upper case
        {{"prog", "-v"}, std::nullopt, {"prog"}},              // missing value
        {{"prog", "-v", "99999999999999999999"}, std::nullopt, {"prog"}},
    };
    for (const auto& c : cases)
    {
        std::string joined;
        for (const auto& a : c.arguments)
            joined += a + " ";
        SCOPED_TRACE (joined);
        // The mutable copies own the buffers behind the char* entries, since TakeVerbosityOption
        // may lower argc and shift the pointers.
        auto copies = c.arguments;
        std::vector<char*> argv;
        for (auto& a : copies)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        int argc = static_cast<int> (copies.size());

        testing::internal::CaptureStderr();
        const auto level = zov::detail::TakeVerbosityOption (argc, argv.data());
        const auto complaint = testing::internal::GetCapturedStderr();

        EXPECT_EQ (level, c.level);
        EXPECT_EQ (Collect (argc, argv.data()), c.rest);
        EXPECT_EQ (argv[static_cast<size_t> (argc)], nullptr);
        // A complaint is expected exactly when no level came back but arguments were still
        // removed. {"prog", "-v", "2x"} returns nullopt and drops from 3 arguments to 1, so stderr
        // must say something, while {"prog", "--fw-default"} keeps both arguments and stderr must
        // stay empty.
        const bool malformed = !c.level && c.arguments.size() != c.rest.size();
        EXPECT_EQ (complaint.empty(), !malformed) << complaint;
    }
}

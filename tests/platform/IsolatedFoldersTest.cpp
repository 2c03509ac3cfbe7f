// Every suite's main gives it folders of its own before anything runs: the per-user lock and
// instance files, settings and logs land there, never in the real home or runtime folder.
#include "IsolatedFolders.h"
#include "ChildProcess.h"

#include <Common/Platform/Folders.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST (IsolatedFolders, TheSuitesHomeAndXdgFoldersAreItsOwnAndOutliveItsChildren)
{
    const std::string root = qztest::IsolateUserFolders();
    EXPECT_EQ (qztest::IsolateUserFolders(), root) << "made once";
    for (const char* variable :
         {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
    {
        const char* value = std::getenv (variable);
        ASSERT_NE (value, nullptr) << variable;
        EXPECT_EQ (std::string (value).rfind (root + "/", 0), 0u) << variable << "=" << value;
        struct stat st
        {
        };
        ASSERT_EQ (::stat (value, &st), 0) << variable;
        EXPECT_EQ (st.st_uid, ::geteuid()) << variable;
        EXPECT_EQ (st.st_mode & 077, 0u) << variable << " is private";
    }
    // The platform's runtime folder (locks, instance channels) is inside, not /run/user/<uid>
    // or /tmp/sarvik-<uid>.
    const auto runtime = zov::platform::RuntimeFolder();
    ASSERT_TRUE (runtime.has_value());
    EXPECT_EQ (runtime->rfind (root + "/", 0), 0u) << *runtime;

    // A forked child that ends normally (running the exit handlers) leaves them to the suite.
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
        std::exit (0);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (std::filesystem::is_directory (std::string (std::getenv ("XDG_RUNTIME_DIR"))));
}

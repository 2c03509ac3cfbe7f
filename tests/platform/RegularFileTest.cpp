// The one opener of our own files: only a regular file of the user, never waiting, never
// following a link.
#include "TempDir.h"
#include "UnixSockets.h"
#include <Common/Platform/RegularFile.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zov::platform;

namespace
{
void MakeSocket (const std::string& path)
{
    ASSERT_TRUE (qztest::MakeSocketEntry (path));
}
} // namespace

// Every kind of entry at the path, opened every way: a FIFO returns at once (with no partner it
// would block an ordinary open for ever), and what is refused says what it was.
TEST (RegularFile, OnlyARegularFileOfTheUserIsOpened)
{
    struct Case
    {
        const char* what;
        std::function<void (const std::string& path, const std::string& elsewhere)> make;
        const char* refusal; // nullptr: opened
    };
    const Case cases[] = {
        {"regular file",
         [] (const std::string& p, const std::string&) { ASSERT_TRUE (qztest::WriteTextFile (p, "x")); }, nullptr},
        {"FIFO", [] (const std::string& p, const std::string&) { ASSERT_EQ (::mkfifo (p.c_str(), 0600), 0); },
         "is a FIFO, not a regular file"},
        {"folder", [] (const std::string& p, const std::string&) { ASSERT_EQ (::mkdir (p.c_str(), 0700), 0); },
         "is a folder, not a regular file"},
        {"socket", [] (const std::string& p, const std::string&) { MakeSocket (p); },
         "is a socket, not a regular file"},
        {"link to a file",
         [] (const std::string& p, const std::string& elsewhere)
         {
             ASSERT_TRUE (qztest::WriteTextFile (elsewhere, "theirs"));
             ASSERT_EQ (::symlink (elsewhere.c_str(), p.c_str()), 0);
         },
         "is a link, not a regular file"},
        {"dangling link",
         [] (const std::string& p, const std::string& elsewhere)
         { ASSERT_EQ (::symlink (elsewhere.c_str(), p.c_str()), 0); },
         "is a link, not a regular file"},
    };
    for (const auto access : {FileAccess::Read, FileAccess::Append, FileAccess::ReadWrite})
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.what) + ", access " + std::to_string ((int) access));
            qztest::TempDir dir;
            const auto path = dir.file ("entry");
            const auto elsewhere = dir.file ("elsewhere");
            c.make (path, elsewhere);
            std::string error;
            const int fd = OpenRegularFile (path, access, error);
            if (c.refusal == nullptr)
            {
                ASSERT_GE (fd, 0) << error;
                EXPECT_EQ (::fcntl (fd, F_GETFL) & O_NONBLOCK, 0) << "blocking again for its reader";
                EXPECT_NE (::fcntl (fd, F_GETFD) & FD_CLOEXEC, 0);
                ::close (fd);
                continue;
            }
            EXPECT_EQ (fd, -1);
            EXPECT_EQ (error, path + " " + c.refusal);
            EXPECT_EQ (errno, EINVAL);
            // Nothing was made or written where a link pointed.
            if (::access (elsewhere.c_str(), F_OK) == 0)
            {
                EXPECT_EQ (qztest::ReadTextFile (elsewhere), "theirs");
            }
        }
}

TEST (RegularFile, AMissingFileIsMadeForWritingOnly)
{
    qztest::TempDir dir;
    std::string error;
    EXPECT_EQ (OpenRegularFile (dir.file ("none"), FileAccess::Read, error), -1);
    EXPECT_EQ (errno, ENOENT);
    std::FILE* log = OpenRegularStream (dir.file ("log"), FileAccess::Append, error, 0600);
    ASSERT_NE (log, nullptr) << error;
    std::fputs ("line\n", log);
    std::fclose (log);
    log = OpenRegularStream (dir.file ("log"), FileAccess::Append, error);
    ASSERT_NE (log, nullptr) << error;
    std::fputs ("more\n", log);
    std::fclose (log);
    EXPECT_EQ (qztest::ReadTextFile (dir.file ("log")), "line\nmore\n");
    struct stat st
    {
    };
    ASSERT_EQ (::stat (dir.file ("log").c_str(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0600u);
}

// Another user's file in our folder is not taken for ours (root's files are: nobody else can
// make one). Run as a third user in a child.
TEST (RegularFile, AnotherUsersFileIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file to another user";
    qztest::TempDir dir;
    ::chmod (dir.path().c_str(), 0777);
    const auto path = dir.file ("theirs.log");
    ASSERT_TRUE (qztest::WriteTextFile (path, "theirs"));
    ::chmod (path.c_str(), 0666);
    ASSERT_EQ (::chown (path.c_str(), 65534, 65534), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        if (::setgid (65533) != 0 || ::setuid (65533) != 0)
            ::_exit (2);
        std::string error;
        for (const auto access : {FileAccess::Read, FileAccess::Append, FileAccess::ReadWrite})
            if (OpenRegularFile (path, access, error) != -1 || error != path + " belongs to uid 65534" ||
                errno != EPERM)
                ::_exit (1);
        ::_exit (0);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << status;
    EXPECT_EQ (qztest::ReadTextFile (path), "theirs");
}

// Root preparing a user's folder takes that user's files; never what is no regular file.
TEST (RegularFile, RootTakesAUsersFileButNoOtherEntry)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    qztest::TempDir dir;
    const auto path = dir.file ("users.json");
    ASSERT_TRUE (qztest::WriteTextFile (path, "theirs"));
    ASSERT_EQ (::chown (path.c_str(), 65534, 65534), 0);
    std::string error;
    const int fd = OpenRegularFile (path, FileAccess::Read, error);
    EXPECT_GE (fd, 0) << error;
    ::close (fd);
    const auto fifo = dir.file ("fifo");
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    ASSERT_EQ (::chown (fifo.c_str(), 65534, 65534), 0);
    EXPECT_EQ (OpenRegularFile (fifo, FileAccess::Read, error), -1);
}

// Removing folders without following links, and termination requests as a descriptor.
#include "TempDir.h"
#include <Common/Platform/FileTree.h>
#include <Common/Platform/TerminationSignals.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <poll.h>
#include <unistd.h>

namespace fs = std::filesystem;
using zov::platform::RemoveTree;

namespace
{
// Builds nested folders with one file deep inside and one at the top, so a removal must walk
// several levels of folders and files.
void MakeTree (const fs::path& top)
{
    fs::create_directories (top / "a" / "b");
    qztest::WriteTextFile ((top / "a" / "b" / "file.txt").string(), "x");
    qztest::WriteTextFile ((top / "top.txt").string(), "y");
}
} // namespace

TEST (FileTree, RemovesATreeButNeverWhatItsLinksPointTo)
{
    qztest::TempDir temp;
    const fs::path outside = fs::path (temp.path()) / "outside";
    MakeTree (outside);
    const fs::path top = fs::path (temp.path()) / "top";
    MakeTree (top);
    // Two links inside the tree point outside it, one to a folder and one to a file; a removal
    // that followed them would empty the outside tree, which the checks below show stays whole.
    fs::create_directory_symlink (outside, top / "a" / "folder-link");
    fs::create_symlink (outside / "top.txt", top / "file-link");

    const auto result = RemoveTree (top.string());
    EXPECT_TRUE (result.removed) << result.failedPath;
    // symlink_status looks at the path itself, so even a dangling link left behind at top would
    // still count as existing.
    EXPECT_FALSE (fs::exists (fs::symlink_status (top)));
    EXPECT_TRUE (fs::exists (outside / "a" / "b" / "file.txt"));
    EXPECT_TRUE (fs::exists (outside / "top.txt"));

    // The path itself a link: the link goes, its target stays.
    fs::create_directory_symlink (outside, top);
    EXPECT_TRUE (RemoveTree (top.string()).removed);
    EXPECT_FALSE (fs::exists (fs::symlink_status (top)));
    EXPECT_TRUE (fs::exists (outside / "top.txt"));
}

TEST (FileTree, MissingPathsAndBadArguments)
{
    qztest::TempDir temp;
    // A path that is not there counts as removed, even when its parent is missing too.
    EXPECT_TRUE (RemoveTree (temp.file ("missing")).removed);
    EXPECT_TRUE (RemoveTree (temp.file ("missing/deeper")).removed);
    // The empty path, "." and a path ending in ".." are refused instead of being resolved, and the
    // temp folder itself is left standing.
    for (const std::string& bad : std::vector<std::string>{"", ".", temp.path() + "/.."})
        EXPECT_FALSE (RemoveTree (bad).removed) << bad;
    EXPECT_TRUE (fs::exists (temp.path()));
}

TEST (FileTree, AnOwnerCheckLeavesForeignEntries)
{
    qztest::TempDir temp;
    const fs::path top = fs::path (temp.path()) / "top";
    MakeTree (top);
    zov::platform::RemoveTreeOptions options;
    // An owner other than the caller makes the tree's entries foreign: removal fails with EPERM
    // and the deep file is still there.
    options.owner = getuid() + 1;
    const auto result = RemoveTree (top.string(), options);
    EXPECT_FALSE (result.removed);
    EXPECT_EQ (result.error, EPERM);
    EXPECT_TRUE (fs::exists (top / "a" / "b" / "file.txt"));

    options.owner = getuid();
    EXPECT_TRUE (RemoveTree (top.string(), options).removed);
}

TEST (TerminationSignals, TermHangUpAndInterruptBecomeReadable)
{
    zov::platform::TerminationSignals signals;
    ASSERT_GE (signals.Descriptor(), 0);
    // Before any signal nothing is pending, so Drain reports false.
    EXPECT_FALSE (signals.Drain());
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT})
    {
        ASSERT_EQ (kill (getpid(), signalNumber), 0);
        pollfd p{signals.Descriptor(), POLLIN, 0};
        // Each signal must make the descriptor readable within 5 s; the first Drain then reports
        // it, and the second shows that one drain empties it.
        ASSERT_EQ (poll (&p, 1, 5000), 1) << signalNumber;
        EXPECT_TRUE (signals.Drain());
        EXPECT_FALSE (signals.Drain());
    }
}

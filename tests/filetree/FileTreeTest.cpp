// Copy, compare and rename of folder trees, and what they do with links and with a copy that
// fails part way.
#include <Common/Platform/FileTree.h>
#include <Common/Platform/Folders.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
namespace fs = std::filesystem;
namespace ft = zov::platform;

// A scratch folder for one test under the system temp folder, named with a random number so that
// runs side by side don't share it; the destructor deletes it with its contents and ignores
// errors, so a test that left odd entries behind still ends quietly.
struct Scratch
{
    Scratch()
    {
        std::random_device rd;
        root = fs::temp_directory_path() / ("filetree-" + std::to_string (rd()));
        fs::create_directories (root);
    }
    ~Scratch()
    {
        std::error_code ec;
        fs::remove_all (root, ec);
    }
    // Joins a path relative to the scratch root and returns it as UTF-8, the form the functions
    // under test take.
    std::string operator() (const std::string& relative) const { return (root / fs::u8path (relative)).u8string(); }
    fs::path root;
};

void Write (const std::string& path, const std::string& text)
{
    // Missing parent folders are made first; the stream is a temporary, so the file is closed and
    // flushed at the end of this statement, before any later read of it.
    fs::create_directories (fs::u8path (path).parent_path());
    std::ofstream (fs::u8path (path), std::ios::binary) << text;
}

std::string Read (const std::string& path)
{
    std::ifstream in (fs::u8path (path), std::ios::binary);
    // Reads every byte, with no newline translation; a file that can't be opened gives an empty
    // string.
    return std::string (std::istreambuf_iterator<char> (in), {});
}

// A user's data folder: nested folders, an empty one, a hidden file, binary and empty files.
void MakeTree (const Scratch& s, const std::string& top)
{
    // 70000 bytes of 'm' plus a 13-character tail, 70013 in all: the size checked after copies,
    // and large enough for the fault at 1000 bytes to fall inside this file.
    Write (s (top + "/mouse.json"), std::string (70000, 'm') + "{\"Macros\":[]}");
    Write (s (top + "/app.json"), "{\"AppDataMigrated\":false}");
    // The length argument keeps all three bytes; built from the literal alone, the string would
    // stop at the first NUL.
    Write (s (top + "/.hidden"), std::string ("\0\1\2", 3));
    Write (s (top + "/empty"), "");
    Write (s (top + "/M/deep/er/log.txt"), "lines");
    fs::create_directories (s (top + "/emptyfolder"));
}

TEST (FileTreeCopy, CopyMakesAnEqualTreeAndRemoveLeavesNothing)
{
    Scratch s;
    MakeTree (s, "Q");
    fs::create_directories (s ("T"));
    std::string error;
    // The destination folder has to exist already; what gets copied is what Q holds, not Q itself.
    ASSERT_TRUE (ft::CopyTreeContents (s ("Q"), s ("T"), &error)) << error;
    EXPECT_TRUE (ft::CopyMatches (s ("Q"), s ("T")));
    EXPECT_EQ (Read (s ("T/M/deep/er/log.txt")), "lines");
    Write (s ("T/marker"), "");
    EXPECT_FALSE (ft::CopyMatches (s ("Q"), s ("T")));
    EXPECT_TRUE (ft::CopyMatches (s ("Q"), s ("T"), {"marker"})) << "an extra name allowed at the top";

    // Expecting a mismatch here shows that CopyMatches reads contents and doesn't stop at sizes.
    Write (s ("T/M/deep/er/log.txt"), "linez"); // same size, other bytes
    EXPECT_FALSE (ft::CopyMatches (s ("Q"), s ("T"), {"marker"}));
    Write (s ("T/M/deep/er/log.txt"), "lines");
    Write (s ("T/M/marker"), ""); // allowed at the top only
    EXPECT_FALSE (ft::CopyMatches (s ("Q"), s ("T"), {"marker"}));

    EXPECT_TRUE (ft::RemoveTree (s ("T")).removed);
    EXPECT_EQ (ft::KindOfEntry (s ("T")), ft::EntryKind::Missing);
    // Removing a tree that is already gone still reports removed.
    EXPECT_TRUE (ft::RemoveTree (s ("T")).removed); // nothing there is fine
    EXPECT_EQ (ft::KindOfEntry (s ("Q")), ft::EntryKind::Folder);
}

TEST (FileTreeCopy, AFailedCopyReportsAndLeavesTheSourceWhole)
{
    Scratch s;
    MakeTree (s, "Q");
    fs::create_directories (s ("T"));
    // The fault setting reaches every copy that follows, so -1 turns it off straight after this
    // call.
    ft::SetCopyFaultForTesting (1000); // the disk fills up within mouse.json
    std::string error;
    EXPECT_FALSE (ft::CopyTreeContents (s ("Q"), s ("T"), &error));
    ft::SetCopyFaultForTesting (-1);
    EXPECT_FALSE (error.empty());
    EXPECT_FALSE (ft::CopyMatches (s ("Q"), s ("T")));
    EXPECT_EQ (Read (s ("Q/mouse.json")).size(), 70000u + 13u);
}

TEST (FileTreeCopy, RenameSyncedMarkersAndEmptyFolders)
{
    Scratch s;
    fs::create_directories (s ("G/T/sub"));
    ASSERT_TRUE (ft::WriteFileSynced (s ("G/T/marker"), "complete\n"));
    EXPECT_EQ (Read (s ("G/T/marker")), "complete\n");
    ASSERT_TRUE (ft::RenameAndSync (s ("G/T"), s ("G/Q")));
    EXPECT_EQ (ft::KindOfEntry (s ("G/Q/sub")), ft::EntryKind::Folder);
    // A folder that still holds entries is left in place and reported false.
    EXPECT_FALSE (ft::RemoveEmptyFolder (s ("G/Q")));
    EXPECT_TRUE (ft::RemoveEmptyFolder (s ("G/Q/sub")));
    EXPECT_EQ (ft::KindOfEntry (s ("G/Q/marker")), ft::EntryKind::File);
}

#ifndef _WIN32
TEST (FileTreeCopy, WhatCannotBeCopiedIsLeftOutAndReported)
{
    Scratch s;
    Write (s ("outside/sentinel"), "keep");
    MakeTree (s, "Q");
    fs::create_directory_symlink (s ("outside"), s ("Q/link-to-folder"));
    fs::create_symlink (s ("outside/sentinel"), s ("Q/M/link-to-file"));
    // Opening a FIFO for reading blocks until some writer opens it, so the copy must skip it, not
    // read it.
    ASSERT_EQ (::mkfifo (s ("Q/pipe").c_str(), 0600), 0); // would hang a plain copy
    fs::create_directory_symlink (s ("outside"), s ("L"));

    // A link to a folder is reported as a link, not followed to the folder.
    EXPECT_EQ (ft::KindOfEntry (s ("L")), ft::EntryKind::Link);
    fs::create_directories (s ("T"));
    std::string error;
    std::map<std::string, std::string> skipped;
    // Each skipped entry reaches the callback as a path relative to the source plus a reason, and
    // the copy as a whole still succeeds.
    ASSERT_TRUE (ft::CopyTreeContents (s ("Q"), s ("T"), &error,
                                       [&] (const std::string& path, const std::string& why) { skipped[path] = why; }))
        << error;
    EXPECT_EQ (skipped,
               (std::map<std::string, std::string>{
                   {"link-to-folder", "a symbolic link"}, {"M/link-to-file", "a symbolic link"}, {"pipe", "a FIFO"}}));
    EXPECT_EQ (Read (s ("T/mouse.json")).size(), 70000u + 13u) << "the rest is copied";
    // Entries that were skipped on the source side don't count against the match.
    EXPECT_TRUE (ft::CopyMatches (s ("Q"), s ("T")));
    EXPECT_EQ (ft::KindOfEntry (s ("T/pipe")), ft::EntryKind::Missing);

    // A link in the copy is no copy of anything; a link at the top is refused outright.
    fs::create_symlink (s ("outside/sentinel"), s ("T/pipe"));
    EXPECT_FALSE (ft::CopyMatches (s ("Q"), s ("T")));
    EXPECT_FALSE (ft::CopyTreeContents (s ("L"), s ("T"), &error));
    EXPECT_FALSE (ft::CopyMatches (s ("L"), s ("outside"))); // a link is no folder to compare
    EXPECT_EQ (Read (s ("outside/sentinel")), "keep");
}

TEST (FileTreeCopy, FoldersSwapInOneStep)
{
    Scratch s;
    Write (s ("G/Q/mouse.json"), "old");
    Write (s ("G/T/mouse.json"), "new");
    // Each folder takes the other's place; with a missing partner the call fails and T keeps what
    // it held.
    ASSERT_TRUE (ft::ExchangeAndSync (s ("G/T"), s ("G/Q")));
    EXPECT_EQ (Read (s ("G/Q/mouse.json")), "new");
    EXPECT_EQ (Read (s ("G/T/mouse.json")), "old");
    EXPECT_FALSE (ft::ExchangeAndSync (s ("G/T"), s ("G/missing")));
    EXPECT_EQ (Read (s ("G/T/mouse.json")), "old");
}

TEST (FileTreeCopy, AsRootTheWorkRunsAsTheFolderOwner)
{
    // Changing a folder's owner and switching to its user both need root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to change users";
    Scratch s;
    fs::create_directories (s ("owned"));
    ASSERT_EQ (::chown (s ("owned").c_str(), 65534, 65534), 0);
    ::chmod (s.root.c_str(), 0755);
    EXPECT_TRUE (ft::RunAsOwnerOf (s ("owned"), [] { return ::geteuid() == 65534 && ::getegid() == 65534; }));
    // The owner may not touch a root-only file: the child fails where root would not.
    Write (s ("rootonly"), "x");
    ::chmod (s ("rootonly").c_str(), 0600);
    // good() is false once opening the file is refused, so the function reports false.
    EXPECT_FALSE (ft::RunAsOwnerOf (s ("owned"), [&] { return std::ifstream (s ("rootonly")).good(); }));
}
#endif
} // namespace

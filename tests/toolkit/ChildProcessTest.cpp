// The toolkit's child processes (patched, cmake/juce-patches/11-child-process-reaped.patch): a
// child whose ChildProcess is deleted before it ends is still waited for, so it never stays a
// zombie; one waited for already keeps its exit code. Its pipe is closed once
// (19-child-process-pipe-closed-once.patch).
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

// Without a sanitizer (which takes close for itself), close() of this program is counted: the
// descriptors it was given that were not open (a second close of one descriptor).
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define QZ_COUNTS_CLOSE 1
namespace
{
std::atomic<int> closesOfNothing{0};
}

extern "C" int close (int fd)
{
    const auto result = static_cast<int> (::syscall (SYS_close, fd));
    if (result != 0 && errno == EBADF)
        ++closesOfNothing;
    return result;
}
#endif

namespace
{
// The processes whose parent is this one.
std::vector<int> OwnChildren()
{
    std::vector<int> children;
    for (const auto& entry :
         juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = entry.getFile().getFileName().getIntValue();
        if (pid <= 0)
            continue;
        std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
        std::string text ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind (')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields (text.substr (close + 2));
        char state = 0;
        int parent = 0;
        if (fields >> state >> parent && parent == ::getpid())
            children.push_back (pid);
    }
    return children;
}

bool Exists (int pid)
{
    return ::access (("/proc/" + std::to_string (pid)).c_str(), F_OK) == 0;
}
} // namespace

TEST (ToolkitChildProcess, AChildLeftBeforeItEndsIsWaitedForOnceItEnds)
{
    ASSERT_TRUE (OwnChildren().empty());
    std::vector<int> children;
    {
        juce::ChildProcess child;
        ASSERT_TRUE (child.start ("/bin/sleep 0.3", juce::ChildProcess::wantStdOut));
        // What the toolkit does with gsettings: a short wait that runs out.
        EXPECT_FALSE (child.waitForProcessToFinish (10));
        children = OwnChildren();
        ASSERT_EQ (children.size(), 1u);
    }
    // Bounded: the child ends after 0.3 s and is then waited for (a zombie stays in /proc).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (Exists (children[0]) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_FALSE (Exists (children[0])) << "the child stayed a zombie";
}

TEST (ToolkitChildProcess, AChildWaitedForKeepsItsExitCode)
{
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray{"/bin/sh", "-c", "exit 3"}, 0));
    ASSERT_TRUE (child.waitForProcessToFinish (20000));
    EXPECT_FALSE (child.isRunning());
    EXPECT_EQ (child.getExitCode(), 3u);
    EXPECT_EQ (child.getExitCode(), 3u) << "asked again";
    EXPECT_TRUE (OwnChildren().empty());
}

// A descriptor closed twice is one another thread may have been given in between: once its output
// has been read, the child's pipe is closed by its stream alone.
TEST (ToolkitChildProcess, ItsPipeIsClosedOnceAfterItsOutputWasRead)
{
#ifndef QZ_COUNTS_CLOSE
    GTEST_SKIP() << "close() belongs to the sanitizer in this build";
#else
    const int before = closesOfNothing;
    {
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (juce::StringArray{"/bin/echo", "hello"}, juce::ChildProcess::wantStdOut));
        EXPECT_EQ (child.readAllProcessOutput().trim(), "hello");
    }
    EXPECT_EQ (closesOfNothing - before, 0) << "a descriptor closed that was not open";
#endif
}

/*
 * Lets a test fill a disk without touching the machine. OwnMountNamespace re-runs the current test
 * under unshare, and the child, marked by an environment variable, goes on past the call. In that
 * child, FullDisk copies the folder aside, mounts a 512 KiB tmpfs over it and copies the files
 * back. Fill then writes a filler until nothing fits, Free unlinks it, and the destructor detaches
 * the mount.
 */
#include "FullDisk.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qztest
{
namespace
{
const char* const kInsideVariable = "QZ_TEST_OWN_MOUNT_NAMESPACE";
const char* const kFiller = ".full-disk-filler";
} // namespace

MountNamespace OwnMountNamespace (std::string& why)
{
    // The child sees the variable set to exactly "1" and returns Own instead of starting yet
    // another child.
    if (const char* inside = std::getenv (kInsideVariable); inside != nullptr && std::strcmp (inside, "1") == 0)
        return MountNamespace::Own;

    const std::vector<std::string> unshare{"/usr/bin/unshare", "-rm", "--propagation", "private"};
    auto probe = unshare;
    probe.push_back ("/bin/true");
    // A dry run with /bin/true tells a machine where unshare cannot work (Unavailable) apart from
    // a test that fails in the child.
    if (!fs::exists (unshare[0]) || RunToEnd (probe, {}, 10000).exitCode != 0)
    {
        why = "no private mount namespace can be made here (unshare -rm failed)";
        return MountNamespace::Unavailable;
    }

    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::error_code ec;
    auto argv = unshare;
    argv.push_back (fs::read_symlink ("/proc/self/exe", ec).string());
    // Re-runs this same test binary filtered to the current test alone, so the child runs nothing
    // else.
    argv.push_back (std::string ("--gtest_filter=") + test->test_suite_name() + "." + test->name());
    const auto run = RunToEnd (argv, {std::string (kInsideVariable) + "=1"}, 240000);
    EXPECT_EQ (run.exitCode, 0) << "the test in its own mount namespace:\n" << run.output;
    return MountNamespace::RanThere;
}

FullDisk::FullDisk (const std::string& f)
    : folder (f)
{
    // The folder's files go aside, the small disk over the folder, the files back onto it.
    const auto aside = fs::path (folder).parent_path() / (fs::path (folder).filename().string() + ".full-disk-aside");
    std::error_code ec;
    // Clears any aside folder left behind, so the copy starts from an empty target.
    fs::remove_all (aside, ec);
    fs::copy (folder, aside, fs::copy_options::recursive, ec);
    if (ec)
    {
        why = "cannot copy " + folder + ": " + ec.message();
        return;
    }
    // Shadows the folder's files until they are copied back from the aside copy.
    if (::mount ("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=512k,mode=0700") != 0)
    {
        why = "cannot mount a tmpfs on " + folder + ": " + std::strerror (errno);
        return;
    }
    mounted = true;
    fs::copy (aside, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    fs::remove_all (aside);
    if (ec)
        why = "cannot copy the files onto the small disk: " + ec.message();
    mounted = !ec;
}

FullDisk::~FullDisk()
{
    if (mounted)
        ::umount2 (folder.c_str(), MNT_DETACH);
}

void FullDisk::Fill()
{
    const auto path = folder + "/" + kFiller;
    // O_APPEND lets a second Fill after Free extend the same filler.
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE (fd, 0) << path << ": " << std::strerror (errno);
    const std::string block (4096, 'x');
    // Stops when write returns 0 or fails, normally with ENOSPC.
    while (::write (fd, block.data(), block.size()) > 0)
    {
    }
    // The last partial page, byte by byte.
    while (::write (fd, "x", 1) > 0)
    {
    }
    ::close (fd);
    // Even the smallest file has no room left.
    const auto probe = folder + "/.full-disk-probe";
    // A new file needs both an inode and a data page, so a successful write here means space is
    // left.
    const int probeFd = ::open (probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const bool wrote = probeFd >= 0 && ::write (probeFd, "x", 1) == 1;
    if (probeFd >= 0)
        ::close (probeFd);
    ::unlink (probe.c_str());
    EXPECT_FALSE (wrote) << "the disk under " << folder << " is not full";
}

void FullDisk::Free()
{
    ::unlink ((folder + "/" + kFiller).c_str());
}
} // namespace qztest

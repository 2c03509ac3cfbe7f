// The package installation that run.sh and test.sh share (tools/packages.sh), against stand-ins
// for id, dpkg-query, sudo and apt-get: dpkg is asked once for all the packages, only the missing
// ones are installed, and a user who is not root and has no sudo is told which packages and the
// command to run as root.
#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

struct Case
{
    const char* name;
    const char* uid; // what id -u says
    bool haveSudo;   // a sudo in PATH
    bool aptWorks;   // apt-get ends with 0
    int exitCode;
    std::string output; // standard output and error
    std::string aptCalls;
};

const std::string kRootCommand = "    apt-get install --no-install-recommends libmissing-dev other-tool\n";

const Case kCases[] = {
    {"NotRootNoSudo", "1000", false, true, 1,
     "run.sh: these packages are missing: libmissing-dev other-tool\n"
     "run.sh: installing them needs root (and there is no sudo); as root, run:\n" +
         kRootCommand,
     ""},
    {"Root", "0", false, true, 0, "run.sh: installing libmissing-dev other-tool\n",
     "update -qq\ninstall -y -qq --no-install-recommends libmissing-dev other-tool\n"},
    {"NotRootWithSudo", "1000", true, true, 0, "run.sh: installing libmissing-dev other-tool\n",
     "sudo update -qq\nsudo install -y -qq --no-install-recommends libmissing-dev other-tool\n"},
    {"AptFails", "0", false, false, 1,
     "run.sh: installing libmissing-dev other-tool\nrun.sh: could not install the packages; as root, run:\n" +
         kRootCommand,
     "update -qq\n"},
};

class PackageInstall : public ::testing::TestWithParam<Case>
{
};

TEST_P (PackageInstall, InstallsOnlyWhatIsMissingOrSaysWhatToRunAsRoot)
{
    const auto& c = GetParam();
    qztest::TempDir temp;
    const auto bin = temp.path() + "/bin";
    fs::create_directories (bin);
    const auto calls = temp.path() + "/apt-calls";
    auto script = [&] (const std::string& name, const std::string& body)
    {
        qztest::WriteTextFile (bin + "/" + name, "#!/bin/sh\n" + body);
        fs::permissions (bin + "/" + name, fs::perms::owner_all);
    };
    script ("id", std::string ("echo ") + c.uid + "\n");
    // Two of the four are installed, a third was removed (its configuration kept); dpkg fails for
    // the one it does not know, as it does, after listing the others.
    const auto queries = temp.path() + "/dpkg-queries";
    script ("dpkg-query", "printf '%s\\n' \"$*\" >> '" + queries +
                              "'\nshift 2\nfor p in \"$@\"; do case $p in\n"
                              "  cmake|patch) echo \"$p install ok installed\" ;;\n"
                              "  libmissing-dev) echo \"$p deinstall ok config-files\" ;;\n"
                              "  *) echo \"dpkg-query: no packages found matching $p\" >&2; failed=1 ;;\n"
                              "esac; done\nexit ${failed:-0}\n");
    script ("apt-get", "echo \"${SUDO_MARK:-}$*\" >> '" + calls + "'\n" + (c.aptWorks ? "exit 0\n" : "exit 100\n"));
    if (c.haveSudo)
        script ("sudo", "[ \"$1\" = env ] && shift 2\nexport SUDO_MARK='sudo '\nexec \"$@\"\n");
    for (const char* tool : {"grep", "env", "cat"})
        fs::create_symlink (fs::path ("/usr/bin").append (tool).string(), bin + "/" + tool);

    const auto result = qztest::RunToEnd (
        {"/bin/bash", "-c", "source \"$0\"; qz_install_packages run.sh cmake libmissing-dev patch other-tool 2>&1",
         QZ_PACKAGES_SCRIPT},
        {"PATH=" + bin});
    EXPECT_EQ (result.exitCode, c.exitCode);
    EXPECT_EQ (result.output, c.output);
    EXPECT_EQ (qztest::ReadTextFile (calls), c.aptCalls);
    EXPECT_EQ (qztest::ReadTextFile (queries), "-W -f=${Package} ${Status}\\n cmake libmissing-dev patch other-tool\n")
        << "one query for all the packages";
}

INSTANTIATE_TEST_SUITE_P (Users, PackageInstall, ::testing::ValuesIn (kCases),
                          [] (const ::testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });
} // namespace

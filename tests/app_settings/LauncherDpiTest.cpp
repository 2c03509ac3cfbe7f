#include "RunProgram.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using settingstest::RunProgram;

namespace
{
// A private X server with a known DPI, so the result does not depend on the test's own display.
class DpiServer
{
public:
    explicit DpiServer (int dpi)
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;
        const std::string fd = std::to_string (fds[1]);
        const std::string dpiText = std::to_string (dpi);
        std::vector<std::string> argv{"/usr/bin/Xvfb", "-displayfd", fd,    "-dpi",    dpiText, "-screen", "0",
                                      "1920x1080x24",  "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back (a.data());
        args.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addclose (&actions, fds[0]);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn (&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        close (fds[1]);

        // The server writes its display number once it accepts connections.
        std::string number;
        char c;
        while (pid > 0 && read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close (fds[0]);
        if (!number.empty())
            display = ":" + number;
    }

    ~DpiServer()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }
    }

    // Sets the desktop's Xft.dpi resource, as a desktop with scaling does.
    bool SetXftDpi (const std::string& value) const
    {
        Display* d = XOpenDisplay (display.c_str());
        if (d == nullptr)
            return false;
        const std::string resources = "Xft.dpi:\t" + value + "\n";
        XChangeProperty (d, RootWindow (d, 0), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (resources.c_str()),
                         static_cast<int> (resources.size()));
        XSync (d, False);
        XCloseDisplay (d);
        return true;
    }

    std::string display;

private:
    pid_t pid = -1;
};
} // namespace

TEST (LauncherDpi, ReportsTheScreenDpi)
{
    DpiServer server (144);
    ASSERT_FALSE (server.display.empty()) << "Xvfb did not start";
    const std::vector<std::string> env{"DISPLAY=" + server.display};

    auto result = RunProgram ({TEVVO_PATH, "--dpi"}, env);
    EXPECT_EQ (result.exitCode, 144);
    EXPECT_EQ (result.output, "144\n");

    // Both options: only the DPI is reported.
    result = RunProgram ({TEVVO_PATH, "--dpi", "--launch-ui"}, env);
    EXPECT_EQ (result.exitCode, 144);

    // The desktop's own DPI setting wins over the screen's size.
    ASSERT_TRUE (server.SetXftDpi ("192"));
    result = RunProgram ({TEVVO_PATH, "--dpi"}, env);
    EXPECT_EQ (result.exitCode, 192);
    EXPECT_EQ (result.output, "192\n");

    // Above 255 the exit code saturates; the printed value carries the DPI.
    ASSERT_TRUE (server.SetXftDpi ("288"));
    result = RunProgram ({TEVVO_PATH, "--dpi"}, env);
    EXPECT_EQ (result.exitCode, 255);
    EXPECT_EQ (result.output, "288\n");
}

TEST (LauncherDpi, NoScreenGivesZero)
{
    const auto result = RunProgram ({TEVVO_PATH, "--dpi"}, {"DISPLAY=:99999"});
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_EQ (result.output, "0\n");
}

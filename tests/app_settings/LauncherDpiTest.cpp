#include "ChildProcess.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <string>

using qztest::RunToEnd;

TEST (LauncherDpi, ReportsTheScreenDpi)
{
    qztest::PrivateXServer server (144);
    ASSERT_FALSE (server.Display().empty()) << "Xvfb did not start";
    const std::vector<std::string> env{"DISPLAY=" + server.Display()};

    auto result = RunToEnd ({TEVVO_PATH, "--dpi"}, env);
    EXPECT_EQ (result.exitCode, 144);
    EXPECT_EQ (result.output, "144\n");

    // Both options: only the DPI is reported.
    result = RunToEnd ({TEVVO_PATH, "--dpi", "--launch-ui"}, env);
    EXPECT_EQ (result.exitCode, 144);

    // The desktop's own DPI setting wins over the screen's size.
    ASSERT_TRUE (server.SetXftDpi ("192"));
    result = RunToEnd ({TEVVO_PATH, "--dpi"}, env);
    EXPECT_EQ (result.exitCode, 192);
    EXPECT_EQ (result.output, "192\n");

    // Above 255 the exit code saturates; the printed value carries the DPI.
    ASSERT_TRUE (server.SetXftDpi ("288"));
    result = RunToEnd ({TEVVO_PATH, "--dpi"}, env);
    EXPECT_EQ (result.exitCode, 255);
    EXPECT_EQ (result.output, "288\n");
}

TEST (LauncherDpi, NoScreenGivesZero)
{
    const auto result = RunToEnd ({TEVVO_PATH, "--dpi"}, {"DISPLAY=:99999"});
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_EQ (result.output, "0\n");
}

// Main of the suites that need no toolkit window: their own folders first, then the tests.
#include "IsolatedFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    qztest::IsolateUserFolders();
    // A device call or download on a message thread aborts the suite (Common/Platform/WaitRule.h).
    ::setenv ("QZ_THREAD_RULE", "abort", 0);
    // Without DISPLAY the toolkit connects to ":0", on a shared machine someone else's X server,
    // whose end then ends this suite from the toolkit's X error handler. These suites show no
    // window: a display that cannot be reached keeps the toolkit to itself.
    if (const char* display = std::getenv ("DISPLAY"); display == nullptr || display[0] == 0)
        ::setenv ("DISPLAY", qztest::kNoDisplay, 1);
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}

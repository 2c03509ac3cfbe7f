// The toolkit is started once for the whole suite: the pages are components, though none of
// them gets a window here.
#include "IsolatedFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    qztest::IsolateUserFolders();
    // A device call on the message thread aborts the suite (Common/Platform/WaitRule.h).
    ::setenv ("QZ_THREAD_RULE", "abort", 0);
    // No window here: without a display none is reached for (see TestMain.cpp).
    if (const char* display = std::getenv ("DISPLAY"); display == nullptr || display[0] == 0)
        ::setenv ("DISPLAY", qztest::kNoDisplay, 1);
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI toolkit;
    return RUN_ALL_TESTS();
}

// Test main for suites that show components: interns the window-manager atoms a bare X
// server lacks before JUCE opens its own display, then runs the tests on the message thread, in
// folders of their own (IsolatedFolders.h).
#include "IsolatedFolders.h"

#include <gtest/gtest.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <cstdio>
#include <cstdlib>

#include <Common/X11/WindowManagerAtoms.h>

int main (int argc, char** argv)
{
    qztest::IsolateUserFolders();
    // A device call or download on a message thread aborts the suite (Common/Platform/WaitRule.h).
    ::setenv ("QZ_THREAD_RULE", "abort", 0);
    testing::InitGoogleTest (&argc, argv);

    auto* display = zov::x11::OpenDisplayWithWindowManagerAtoms();
    if (display == nullptr)
    {
        std::fprintf (stderr, "No X display: run GUI tests under xvfb-run.\n");
        return 1;
    }

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
    }
    zov::x11::CloseDisplay (display);
    return result;
}

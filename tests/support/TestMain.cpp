// Main of the suites that need no toolkit: their own folders first, then the tests.
#include "IsolatedFolders.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    qztest::IsolateUserFolders();
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}

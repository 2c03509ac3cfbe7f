// Alone in its program: the tables must be built here, by the first use, from several threads.
#include <Common/Interface/KeyCodes.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace zov::sarvik;

// Eight threads spin on go so their first calls land together, each runs 200 round trips, and any
// mismatch is counted in wrong, which is checked after all threads join.
TEST (KeyCodesFirstUse, ConcurrentFirstUseSeesCompleteTables)
{
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back (
            [&, t]
            {
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < 200; ++i)
                {
                    // The thread index shifts the letter, for example thread 3 starts at 'D'.
                    const int letter = 'A' + (i + t) % 26;
                    if (HidUsageToVirtualKey (VirtualKeyToHidUsage (letter)) != letter)
                        ++wrong;
                    if (HidUsageToJuceKey (58).getKeyCode() != juce::KeyPress::F1Key)
                        ++wrong;
                }
            });
    go = true;
    for (auto& th : threads)
        th.join();
    EXPECT_EQ (wrong.load(), 0);
}

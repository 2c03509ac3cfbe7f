#include <Common/System/WorkAhead.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using zov::WorkAhead;

TEST (WorkAhead, TheResultIsMadeOnceWhetherStartedAheadOrNot)
{
    std::atomic<int> runs{0};
    const auto work = [&runs]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        return ++runs * 10;
    };

    // Start says whether it started the work: a caller waiting to be told of its end by the work
    // itself is told only then.
    WorkAhead<int> started;
    EXPECT_TRUE (started.Start ("test", work));
    EXPECT_FALSE (started.Start ("test", work)); // running already: not started twice
    EXPECT_EQ (started.Take (work), 10);
    EXPECT_FALSE (started.Start ("test", work)); // taken: not started again
    started.Finish();
    EXPECT_EQ (runs.load(), 1);

    runs = 0;
    WorkAhead<int> notStarted;
    EXPECT_EQ (notStarted.Take (work), 10); // done here
    notStarted.Finish();                    // nothing to wait for
    EXPECT_EQ (runs.load(), 1);
}

TEST (WorkAhead, FinishWaitsForWorkNobodyTook)
{
    std::atomic<bool> done{false};
    WorkAhead<int> ahead;
    ahead.Start ("test",
                 [&done]
                 {
                     std::this_thread::sleep_for (std::chrono::milliseconds (50));
                     done = true;
                     return 1;
                 });
    ahead.Finish();
    EXPECT_TRUE (done.load());
}
} // namespace

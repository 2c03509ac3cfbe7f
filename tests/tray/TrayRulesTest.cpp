#include <Rules/BatteryNoticeTable.h>
#include <Rules/OsdLayout.h>
#include <Rules/ProgramFile.h>
#include <Rules/SleepDetector.h>
#include <Rules/TrayNames.h>
#include <Rules/UpdateTiming.h>

#include <Common/System/CloseEventName.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <optional>
#include <vector>

using namespace zov::tray;

namespace
{
constexpr int kDayMs = 1440 * 60000;
constexpr std::int64_t kNow = 1'800'000'000'000; // ms since 1970
} // namespace

TEST (TrayUpdateTiming, FirstDelayIntervalAndResume)
{
    struct FirstCase
    {
        int startup, interval, expected;
    };
    const FirstCase first[] = {
        {2, 60, 120000},        // the startup delay as given
        {10, 60, 300000},       // at most five minutes
        {0, 60, 3600000},       // none: one interval
        {-3, 60, 3600000},      // negative: one interval
        {0, 0, kDayMs},         // missing interval: one day, not a check every 1.44 s
        {0, -5, kDayMs},        // negative interval
        {0, 35791, 2147460000}, // the largest interval a 32-bit period holds
        {0, 35792, kDayMs},     // one more overflows: one day
        {1, 35792, 60000},
    };
    for (const auto& c : first)
        EXPECT_EQ (FirstUpdateDelayMs (c.startup, c.interval), c.expected)
            << "startup " << c.startup << ", interval " << c.interval;

    struct ResumeCase
    {
        std::int64_t last;
        std::int64_t now;
        int interval, expected;
    };
    const ResumeCase resume[] = {
        {0, kNow, 60, 5000},                         // no check ran yet
        {kNow, kNow + 10 * 60000, 60, 3000000},      // 10 min into a 60-min interval
        {kNow, kNow + 59 * 60000 + 58000, 60, 5000}, // 2 s before it is due
        {kNow, kNow + 61 * 60000, 60, 5000},         // overdue
        {kNow, kNow + 60000, 0, kDayMs - 60000},     // missing interval counts as one day
        {kNow, kNow - 60000, 60, 5000},              // clock went back
    };
    for (const auto& c : resume)
        EXPECT_EQ (ResumeUpdateDelayMs (c.now, c.last, c.interval), c.expected)
            << "last " << c.last << ", now " << c.now << ", interval " << c.interval;
}

TEST (TrayUpdateTiming, SleepDetection)
{
    SleepDetector detector;
    const std::pair<std::uint64_t, bool> samples[] = {
        {50000, false},                 // first sample only sets the base (slept before we started)
        {50000, false}, {51500, false}, // 1.5 s: clock jitter, not a suspend
        {53600, true},                  // 2.1 s more: resumed
        {53600, false}, {40000, false}, // a value that goes back is ignored
        {56000, true},                  // measured from the highest value seen
    };
    int i = 0;
    for (const auto& [asleep, resumed] : samples)
        EXPECT_EQ (detector.Sample (asleep), resumed) << "sample " << i++;
}

TEST (TrayBatteryNotices, SequencesGiveOneNoticePerThresholdReached)
{
    struct Case
    {
        const char* what;
        std::vector<int> levels; // 100 stands for a failed or short read
        std::vector<std::optional<int>> notices;
    };
    const std::optional<int> none;
    const Case cases[] = {
        {"falls to 10", {12, 10}, {none, 10}},
        {"9 has no row; 10 passed silently", {11, 9, 8}, {none, none, 8}},
        {"10 twice", {10, 10}, {10, none}},
        {"10, above, 10 again", {10, 11, 10}, {10, none, 10}},
        {"first reading 5", {5}, {5}},
        {"first reading 9 then 8", {9, 8}, {none, 8}},
        {"a failed read clears the flags", {5, 100, 5}, {5, none, 5}},
        {"every threshold down to 0", {10, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {10, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"levels above 10 never notify", {100, 55, 11, 255}, {none, none, none, none}},
    };
    for (const auto& c : cases)
    {
        BatteryNoticeTable table;
        ASSERT_EQ (c.levels.size(), c.notices.size());
        for (size_t i = 0; i < c.levels.size(); ++i)
            EXPECT_EQ (table.Update (c.levels[i]), c.notices[i]) << c.what << ", reading " << i;
    }
}

TEST (TrayOsdLayout, RectanglesForBothArrangements)
{
    const auto en = ComputeOsdLayout (400, 190, false, 0.0f);
    EXPECT_EQ (en.title, (Box{20, 0, 380, 32}));
    EXPECT_EQ (en.heading, (Box{24, 36, 376, 24}));
    EXPECT_EQ (en.notice, (Box{24, 62, 376, 72}));
    EXPECT_EQ (en.button, (Box{140, 138, 120, 40}));

    const auto zh = ComputeOsdLayout (400, 190, true, 0.0f);
    EXPECT_EQ (zh.title, (Box{20, 0, 380, 32}));
    EXPECT_EQ (zh.heading, (Box{24, 48, 352, 24}));
    EXPECT_EQ (zh.notice, (Box{24, 76, 352, 24}));
    EXPECT_EQ (zh.button, (Box{140, 118, 120, 40}));

    // A long notice takes more lines, never more than the box has.
    const auto longNotice = ComputeOsdLayout (400, 190, false, 376.0f * 5.5f);
    EXPECT_EQ (longNotice.notice, (Box{24, 62, 376, 128}));
    EXPECT_LE (longNotice.button.y + longNotice.button.height, 190 + 40);

    // A tiny box: nothing negative.
    for (const bool chinese : {false, true})
    {
        const auto tiny = ComputeOsdLayout (30, 20, chinese, 100.0f);
        for (const auto& b : {tiny.title, tiny.heading, tiny.notice})
        {
            EXPECT_GE (b.width, 0);
            EXPECT_GE (b.height, 0);
            EXPECT_LE (b.Bottom(), 20);
        }
    }
}

TEST (TrayOsdLayout, PlacementOnWorkAreas)
{
    struct Case
    {
        Box area, expected;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1040}, {1500, 830, 400, 190}},    // normal: 20 px inside right and bottom
        {{1920, 40, 1280, 984}, {2780, 814, 400, 190}}, // second screen, taskbar on top
        {{0, 0, 300, 150}, {0, 0, 280, 130}},           // small: shrinks, keeps the margins
        {{0, 0, 10, 10}, {-10, -10, 0, 0}},             // degenerate: empty, not negative
    };
    for (const auto& c : cases)
        EXPECT_EQ (PlaceOsd (c.area), c.expected) << c.area;
}

TEST (TrayNames, CloseEventInstanceAndCommand)
{
    const std::string prefix = "Global\\07DD94F6-0C24-4C65-A8F3-1BDD666CD5E2";
    EXPECT_EQ (zov::sarvik::makeCloseEventName (0u), prefix + "0");
    EXPECT_EQ (zov::sarvik::makeCloseEventName (1u), prefix + "1");
    EXPECT_EQ (zov::sarvik::makeCloseEventName (12u), prefix + "12");
    EXPECT_EQ (zov::sarvik::makeCloseEventName ("7"), prefix + "7");
    EXPECT_EQ (TrayInstanceId (3), "WvGamingTray-3");

    for (const char* line : {"--close", "--CLOSE", "x --Close y", "\"--close\""})
        EXPECT_TRUE (IsCloseCommand (line)) << line;
    for (const char* line : {"", "--clos", "-close", "--do-ota", "close"})
        EXPECT_FALSE (IsCloseCommand (line)) << line;
}

TEST (TrayNames, RunnableProgramFile)
{
    namespace fs = std::filesystem;
    const auto folder = fs::temp_directory_path() / ("tray_rules_" + std::to_string (std::rand()));
    fs::create_directories (folder);
    const auto program = folder / "program";
    std::ofstream (program) << "x";

    EXPECT_FALSE (IsRunnableProgramFile (""));
    EXPECT_FALSE (IsRunnableProgramFile ((folder / "missing").u8string()));
    EXPECT_FALSE (IsRunnableProgramFile (folder.u8string())); // a folder
#ifndef _WIN32
    fs::permissions (program, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE (IsRunnableProgramFile (program.u8string())); // not executable
    fs::permissions (program, fs::perms::owner_exec, fs::perm_options::add);
#endif
    EXPECT_TRUE (IsRunnableProgramFile (program.u8string()));
    fs::remove_all (folder);
}

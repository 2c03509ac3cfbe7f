// The scale table and how the Linux display report maps onto it.
#include <App/UiScale.h>

#include <gtest/gtest.h>

#include <cmath>

TEST (UiScale, TableRows)
{
    struct Row
    {
        float scale;
        int width, height;
        float factor; // 0: no row
    };
    const Row rows[] = {
        {1.5f, 1920, 1080, 0.92f}, {1.0f, 1920, 1080, 0.95f}, {1.0f, 1366, 768, 0.66f},  {1.0f, 1367, 768, 0.66f},
        {1.0f, 1367, 769, 0.78f},  {2.0f, 3840, 2160, 1.5f},  {3.0f, 3840, 2160, 1.5f},  {1.25f, 1280, 1024, 0.66f},
        {1.0f, 1280, 720, 0.62f},  {1.0f, 2560, 1600, 1.0f},  {2.0f, 5120, 2880, 0.0f},  {0.75f, 1920, 1080, 0.0f},
        {1.0f, 800, 1200, 0.40f},  {1.0f, 1024, 768, 0.52f},  {1.75f, 1600, 900, 0.70f}, {1.5f, 1280, 1024, 0.64f},
    };
    for (const auto& row : rows)
    {
        const auto factor = zov::SelectUiScaleRow (row.scale, row.width, row.height);
        SCOPED_TRACE (std::to_string (row.width) + "x" + std::to_string (row.height) + " @" +
                      std::to_string (row.scale));
        if (row.factor == 0.0f)
        {
            EXPECT_FALSE (factor.has_value());
        }
        else
        {
            EXPECT_EQ (factor.value_or (-1.0f), row.factor);
        }
    }
}

namespace
{
// A desktop like the toolkit's: the reported scale and the logical size follow the factor set.
struct FakeDesktop
{
    int pixelWidth = 1920, pixelHeight = 1080;
    double ownScale = 1.0, global = 1.0;
    int launcherDpi = 0, launcherQueries = 0, factorSets = 0;

    zov::DisplaySeam Seam()
    {
        zov::DisplaySeam seam;
        seam.report = [this]
        {
            const double reported = ownScale * global;
            return zov::LinuxDisplayReport{(int) std::lround (pixelWidth / reported),
                                           (int) std::lround (pixelHeight / reported), reported, global};
        };
        seam.launcherDpi = [this]
        {
            ++launcherQueries;
            return launcherDpi;
        };
        seam.getGlobalFactor = [this] { return global; };
        seam.setGlobalFactor = [this] (double f)
        {
            ++factorSets;
            global = f;
        };
        return seam;
    }
};
} // namespace

TEST (UiScale, LinuxMappingAtOwnScaleOneAndTwo)
{
    struct Row
    {
        double ownScale;
        int launcherDpi;
        double windowFactor; // window pixels per logical unit
    };
    const Row rows[] = {{1.0, 0, 0.95}, {1.0, 96, 0.95}, {1.0, 144, 0.92}, {2.0, 0, 0.90}, {2.0, 192, 0.90}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.ownScale) + " dpi " + std::to_string (row.launcherDpi));
        FakeDesktop desktop;
        desktop.ownScale = row.ownScale;
        desktop.launcherDpi = row.launcherDpi;
        auto seam = desktop.Seam();
        const auto before = zov::ReadScaleMetrics (seam);
        EXPECT_EQ (before.width, 1920);
        EXPECT_EQ (before.height, 1080);
        zov::applyUiScale (seam);
        EXPECT_NEAR (desktop.global * desktop.ownScale, row.windowFactor, 1e-6);
        // Setting the factor changes nothing the window compares: no restart follows.
        EXPECT_EQ (zov::ReadScaleMetrics (seam), before);
    }
}

TEST (UiScale, AZeroPixelDisplayKeepsFactorOne)
{
    FakeDesktop desktop;
    desktop.pixelWidth = desktop.pixelHeight = 0;
    auto seam = desktop.Seam();
    seam.report = [] { return zov::LinuxDisplayReport{0, 0, 0.0, 1.0}; };
    zov::applyUiScale (seam);
    EXPECT_EQ (desktop.factorSets, 0);
    EXPECT_EQ (desktop.global, 1.0);
}

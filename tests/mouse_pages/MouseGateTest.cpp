// The pages while a firmware update owns the mouse (MouseGate): each page action is refused
// without a question and sends nothing, also after the update (refused, not queued); the pages
// show that they wait; a read a page posts meanwhile reaches the mouse only once the update
// has given the mouse back, while the update's own calls reach it at once.
#include "MousePagesFixture.h"

#include <Common/Mouse/MouseDeviceInfo.h>
#include <Common/Mouse/MouseSettingsDevice.h>
#include <Common/Mouse/MouseWork.h>
#include <MouseSettings/MouseFunctionComponent.h>

#include <optional>
#include <thread>

using namespace mousepagestest;

namespace
{

int Writes (const SimMouse& mouse)
{
    int n = 0;
    for (const auto& r : mouse.WrittenReports())
        n += r.size() > 2 && r[1] == kWrite;
    return n;
}

class MouseGateTest : public PerformancePageFixture
{
protected:
    void TearDown() override
    {
        flash.reset();
        PerformancePageFixture::TearDown();
    }

    std::unique_ptr<zov::MouseGate::Claim> flash;
};
} // namespace

TEST_F (MouseGateTest, EveryPageActionIsRefusedWhileTheFirmwareIsUpdated)
{
    bool editorOpened = false;
    std::vector<bool> picture;
    const struct Case
    {
        const char* name;
        std::function<void (MouseSettingPage&)> act;
    } cases[] = {
        {"DPI stage", [] (MouseSettingPage& p) { p.GetDPISlider().setValue (4, juce::sendNotificationSync); }},
        {"DPI levels",
         [] (MouseSettingPage& p)
         {
             const juce::uint8 levels[5] = {8, 16, 24, 32, 40};
             p.OnDPILevelsChanged (levels);
         }},
        {"report rate",
         [] (MouseSettingPage& p) { p.GetReportRateButton (0).setToggleState (true, juce::sendNotificationSync); }},
        {"restore defaults", [] (MouseSettingPage& p) { p.RestoreDefaults(); }},
        {"macro dropped on a button",
         [&] (MouseSettingPage&)
         {
             zov::MouseComponent::GetInstance()->AssignMacroToButton (4, Keystroke ("K", {4}),
                                                                      [&] (bool ok) { picture.push_back (ok); });
         }},
        {"button restored", [&] (MouseSettingPage&)
         { zov::MouseComponent::GetInstance()->RestoreButtonDefault (5, [&] (bool ok) { picture.push_back (ok); }); }},
        {"common function edited",
         [&] (MouseSettingPage& p)
         {
             auto& panel = p.GetFunctionPanel();
             panel.runEditor = [&] (const juce::String&, const MacroSet&, const std::vector<MacroSet>&,
                                    juce::Component*, zov::MouseFunctionComponent::Finished) { editorOpened = true; };
             panel.EditFunction (2, panel.GetRecords()[2]);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto mouse = Connect (SimKind::Cable, [] (SimState& s) { s.dpiStage = 1; });
        auto& p = MakePage();
        const auto state = mouse->State();
        mouse->ClearWritten();
        editorOpened = false;
        picture.clear();

        flash = zov::MouseGate::GetInstance().Take (zov::MouseTask::Flash);
        ASSERT_NE (flash, nullptr);
        EXPECT_TRUE (p.IsWorking()) << "the page waits for the update";
        EXPECT_FALSE (p.GetDPISlider().isEnabled());
        EXPECT_FALSE (p.GetRestoreButton().IsActive());
        c.act (p);
        qztest::DispatchMessagesFor (100); // a period: no box or question may come in it
        EXPECT_TRUE (log.texts.empty()) << "a box or question during the update";
        flash.reset();
        FinishDeviceWork();

        EXPECT_EQ (Writes (*mouse), 0) << "a command reached the mouse";
        EXPECT_TRUE (log.texts.empty()) << "a box or question after the update";
        EXPECT_FALSE (editorOpened);
        EXPECT_TRUE (picture.empty() || picture == std::vector<bool>{false});
        EXPECT_EQ (mouse->State().dpiStage, state.dpiStage);
        EXPECT_EQ (mouse->State().reportRate, state.reportRate);
        EXPECT_EQ ((int) p.GetDPISlider().getValue(), (int) state.dpiStage) << "the page shows what the mouse runs";
        EXPECT_TRUE (p.GetDPISlider().isEnabled()) << "input taken again after the update";
        TearDown();
        SetUp();
    }
}

// A page job posted during the update (the read after an arrival) waits: the update's own call
// reaches the mouse and the page's read does not until the update has ended; then it runs and the
// page shows what the mouse holds.
TEST_F (MouseGateTest, APageReadPostedDuringTheUpdateReachesTheMouseOnlyAfterIt)
{
    auto mouse = Connect (SimKind::Cable, [] (SimState& s) { s.dpiStage = 1; });
    auto& p = MakePage();
    flash = zov::MouseGate::GetInstance().Take (zov::MouseTask::Flash);
    ASSERT_NE (flash, nullptr);
    mouse->ModifyState ([] (SimState& s) { s.dpiStage = 3; });
    mouse->ClearWritten();

    p.OnMouseConnect();
    const auto path = device.devicePath;
    std::optional<bool> read;
    std::thread update (
        [&] { read = flash->Call<bool> ([path] { return zov::sarvik::ReadDeviceInfo (path).has_value(); }); });
    update.join();
    EXPECT_EQ (read, std::optional<bool> (true)) << "the update's own read";
    EXPECT_EQ (mouse->WrittenReports().size(), 1u) << "only the update's read reached the mouse";
    EXPECT_FALSE (zov::MouseWork::GetInstance().WaitUntilIdle (0)) << "the page's read waits behind the update";
    qztest::DispatchMessagesFor (300); // a period: the waiting read may not reach the mouse in it
    EXPECT_EQ (mouse->WrittenReports().size(), 1u) << "a page read reached the mouse during the update";
    EXPECT_EQ ((int) p.GetDPISlider().getValue(), 1);

    flash.reset();
    FinishDeviceWork();
    EXPECT_GE (mouse->WrittenReports().size(), 2u);
    EXPECT_EQ ((int) p.GetDPISlider().getValue(), 3) << "the read ran after the update";
    EXPECT_TRUE (log.texts.empty());
}

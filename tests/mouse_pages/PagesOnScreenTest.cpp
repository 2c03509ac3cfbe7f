// The performance page in a real window under Xvfb: a drag by pointer events from a common
// function onto a hotspot, and screenshots in the three languages for a person to look at.
#include "MousePagesFixture.h"
#include "UiDriver.h"

#include <Common/Sarvik/Language.h>
#include <MouseSettings/MouseComponent.h>
#include <MouseSettings/MouseSettingPage.h>

using namespace mousepagestest;

namespace
{
using PagesOnScreenTest = PerformancePageFixture;

void WritePng (const juce::Image& image, const juce::String& name)
{
    const auto out = juce::File (juce::SystemStats::getEnvironmentVariable ("QZ_BINARY_DIR", "."))
                         .getChildFile ("tests")
                         .getChildFile (name);
    out.deleteFile();
    juce::FileOutputStream stream (out);
    ASSERT_TRUE (stream.openedOk());
    juce::PNGImageFormat().writeImageToStream (image, stream);
}
} // namespace

TEST_F (PagesOnScreenTest, DraggingACommonFunctionOntoForward)
{
    auto mouse = Connect();
    auto& p = MakePage();
    qztest::UiDriver driver (p, 1716, 951);
    auto* picture = zov::MouseComponent::GetInstance();

    auto* row = p.GetFunctionPanel().GetRows()[0].get();
    ASSERT_NE (row, nullptr);
    ASSERT_EQ (row->GetMacroSet().PredefinedMacroID, 25); // "Copy"
    driver.drag (qztest::CentreIn (p, *row), qztest::CentreIn (p, picture->GetButton (5)), 20);
    qztest::UiDriver::pump (200);

    EXPECT_TRUE (log.texts.empty());
    const auto s = mouse->State();
    EXPECT_EQ (ButtonBytes (s, 5), (std::vector<int>{5, 0, 0, 0, 0}));
    EXPECT_EQ (SlotName (s, 5), "<{25}>");
    EXPECT_EQ (picture->GetButton (5).GetCaption(), "Copy");
    EXPECT_TRUE (picture->GetButton (5).IsAssigned());
}

TEST_F (PagesOnScreenTest, ScreenshotsInThreeLanguages)
{
    Connect (SimKind::Cable,
             [] (SimState& s)
             {
                 PutMacro (s, 5, u"My macro", {{1, 0, 4, 0, 0, 0}, {1, 0, 0, 0, 0, 0}});
                 ButtonRunsMacro (s, 5, 5, 0);
             });
    const std::pair<int, const char*> languages[] = {{1, "en"}, {2, "zh-CN"}, {3, "ru"}};
    for (const auto& [id, name] : languages)
    {
        auto* json = zov::sarvik::GetMouseJson();
        json->SetLanguage ((uint8_t) id);
        ASSERT_TRUE (json->Save());
        zov::sarvik::LoadTranslations();
        {
            auto& p = MakePage();
            qztest::UiDriver driver (p, 1716, 951);
            qztest::UiDriver::pump (100);
            const auto shot = driver.snapshot();
            WritePng (shot, juce::String ("mouse_settings_") + name + ".png");
            EXPECT_EQ (shot.getPixelAt (5, 5).getAlpha(), 0) << "outside the panel";
            EXPECT_EQ (shot.getPixelAt (480, 400).getARGB(), 0xFF003345u) << "column separator";
        }
        page.reset();
        zov::MouseComponent::DeleteInstance();
    }
    zov::sarvik::LoadTranslationsFromFile ({});
}

// The real editor's modal loop is running when a factory reset arrives (posted, as the main
// component publishes it): the editor ends as Cancel, the panel is swapped only after the edit
// returned, and the defaults stay in the file.
TEST_F (PagesOnScreenTest, FactoryResetWhileTheEditorIsOpen)
{
    Connect();
    auto& p = MakePage();
    qztest::UiDriver driver (p, 1716, 951);
    auto functions = zov::sarvik::GetMouseJson()->GetFunctions();
    functions[2].MacroNumber = 14;
    MouseFunctionComponent::SaveFunctions (functions);
    juce::Component::SafePointer<MouseFunctionComponent> panel (&p.GetFunctionPanel());

    juce::Timer::callAfterDelay (300,
                                 []
                                 {
                                     ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr)
                                         << "the editor runs";
                                     zov::SignalHub::GetInstance().EmitMouseInfo (zov::FactoryReset, {});
                                 });
    auto record = panel->GetRecords()[2];
    panel->EditFunction (2, record); // the default runner: the macro editor, modal

    qztest::UiDriver::pump (100);
    EXPECT_EQ (panel.getComponent(), nullptr);
    EXPECT_EQ (zov::sarvik::GetMouseJson()->GetFunctions()[2].MacroNumber, 10);
    EXPECT_EQ (p.GetFunctionPanel().GetRecords()[2].MacroNumber, 10);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

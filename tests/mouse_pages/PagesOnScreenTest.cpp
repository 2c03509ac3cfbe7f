// The performance page in a real window under Xvfb: a drag by pointer events from a common
// function onto a hotspot, and screenshots in the three languages for a person to look at.
#include "MousePagesFixture.h"
#include "UiDriver.h"

#include <Common/Interface/Language.h>
#include <MouseSettings/MouseComponent.h>
#include <MouseSettings/MouseSettingPage.h>

#include <Controls/CustomFontLookAndFeel.h>

using namespace mousepagestest;

namespace
{
class PagesOnScreenTest : public PerformancePageFixture
{
protected:
    // For each of the three languages: the page made afresh in a window of its own, then gone.
    void InEachLanguage (const std::function<void (MouseSettingPage&, qztest::UiDriver&, const char* name)>& check)
    {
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
                check (p, driver, name);
            }
            page.reset();
            zov::MouseComponent::DeleteInstance();
        }
        zov::sarvik::LoadTranslationsFromFile ({});
    }
};

void WritePng (const juce::Image& image, const juce::String& name)
{
    const auto out = juce::File (juce::String (qztest::OutputFolder ("tests"))).getChildFile (name);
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
    ASSERT_TRUE (qztest::DispatchMessagesUntil (
        [&] { return picture->GetButton (5).IsAssigned() && !picture->IsWorking() && !page->IsWorking(); }, 5000))
        << "the drop's assignment never came back";
    EXPECT_TRUE (picture->GetButton (5).getTooltip().isEmpty()) << "no tip right after the drop";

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
    InEachLanguage (
        [] (MouseSettingPage&, qztest::UiDriver& driver, const char* name)
        {
            auto& mine = zov::MouseComponent::GetInstance()->GetButton (5);
            ASSERT_TRUE (qztest::DispatchMessagesUntil ([&mine] { return mine.GetCaption() == "My macro"; }, 5000))
                << "the picture never named the mouse's macro";
            const auto shot = driver.snapshot();
            WritePng (shot, juce::String ("mouse_settings_") + name + ".png");
            EXPECT_EQ (shot.getPixelAt (5, 5).getAlpha(), 0) << "outside the panel";
            EXPECT_EQ (shot.getPixelAt (480, 400).getARGB(), 0xFF003345u) << "column separator";
        });
}

// The hotspot's real menu: it opens beside the pointer (so the release of the right click, or a
// quick second click, meets no item), and once an item is chosen no menu window is left on the
// screen when the rule behind it opens its box.
TEST_F (PagesOnScreenTest, HotspotMenuOpensBesideThePointerAndLeavesNothingBehind)
{
    Connect (SimKind::Cable,
             [] (SimState& s)
             {
                 for (int button : {4, 5})
                 {
                     PutMacro (s, button, u"Mine", {{1, 0, 4, 0, 0, 0}, {1, 0, 0, 0, 0, 0}});
                     ButtonRunsMacro (s, button, button, 0);
                 }
             });
    auto& p = MakePage();
    qztest::UiDriver driver (p, 1716, 951);
    auto* picture = zov::MouseComponent::GetInstance();
    ASSERT_TRUE (qztest::DispatchMessagesUntil (
        [&] { return p.isShowing() && picture->GetButton (4).IsAssigned() && picture->GetButton (5).IsAssigned(); },
        5000))
        << "the page never showed the mouse's macros";

    for (int type : {4, 5})
    {
        SCOPED_TRACE (type);
        auto& button = picture->GetButton (type);
        ASSERT_TRUE (button.IsAssigned());
        const auto pointer = button.getScreenBounds().getCentre();
        juce::Desktop::setMousePosition (pointer);
        qztest::DispatchMessagesUntil ([&] { return juce::Desktop::getMousePosition() == pointer; }, 5000);
        ASSERT_EQ (juce::Desktop::getMousePosition(), pointer);

        juce::Rectangle<int> menuArea;
        juce::MessageManager::callAsync (
            [&menuArea]
            {
                auto* menu = juce::Component::getCurrentlyModalComponent();
                if (menu == nullptr)
                    return;
                menuArea = menu->getScreenBounds();
                menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey)); // "Restore defaults"
                menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            });
        int windowsWhenChosen = -1;
        bool chosen = false;
        button.restoreCallback = [&] (int, zov::MouseButton::Done done)
        {
            chosen = true;
            windowsWhenChosen = 0;
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (desktop.getComponent (i) != &p && desktop.getComponent (i)->isVisible())
                    ++windowsWhenChosen;
            done (false);
        };
        button.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {},
                                            juce::ModifierKeys::rightButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                            &button, &button, juce::Time::getCurrentTime(), {},
                                            juce::Time::getCurrentTime(), 1, false));
        for (int waited = 0; !chosen && waited < 5000; waited += 20)
            qztest::UiDriver::pump (20);
        EXPECT_TRUE (chosen);
        ASSERT_FALSE (menuArea.isEmpty()) << "the menu showed";
        EXPECT_FALSE (menuArea.expanded (2).contains (pointer)) << menuArea.toString() << " " << pointer.toString();
        EXPECT_EQ (windowsWhenChosen, 0) << "no menu window behind the rule's box";
    }
}

// A hotspot's tooltip as the settings program shows it (its tooltip window has the interface
// font's look), in the three languages, for a person to look at: Chinese must show glyphs, not
// boxes, which the toolkit's own tooltip font draws.
TEST_F (PagesOnScreenTest, HotspotTooltipsInThreeLanguages)
{
    Connect();
    zov::CustomFontLookAndFeel look;
    InEachLanguage (
        [&look] (MouseSettingPage& p, qztest::UiDriver& driver, const char* name)
        {
            auto* picture = zov::MouseComponent::GetInstance();
            juce::TooltipWindow tip (nullptr, 0);
            tip.setLookAndFeel (&look);
            picture->GetButton (4).SetAssignedCaption (TRANS ("Play/Pause"), true, false);
            for (int type : {1, 4})
            {
                auto& button = picture->GetButton (type);
                driver.hover (qztest::CentreIn (p, button));
                EXPECT_EQ (button.getTooltip(), button.GetCaption());
                tip.displayTip (button.getScreenBounds().getCentre(), button.getTooltip());
                EXPECT_TRUE (qztest::DispatchMessagesUntil ([&tip] { return tip.isShowing(); }, 5000))
                    << "the tip never showed";
                const auto shot = tip.createComponentSnapshot (tip.getLocalBounds());
                WritePng (shot, juce::String ("hotspot_tooltip_") + name + "_" + juce::String (type) + ".png");
                EXPECT_GE (shot.getWidth(), 30);
                tip.hideTip();
            }
            tip.setLookAndFeel (nullptr);
        });
}

// The real editor is open when a factory reset arrives (posted, as the main component publishes
// it): the editor ends as Cancel, the panel is swapped only after the edit ended, and the defaults
// stay in the file.
TEST_F (PagesOnScreenTest, FactoryResetWhileTheEditorIsOpen)
{
    Connect();
    auto& p = MakePage();
    qztest::UiDriver driver (p, 1716, 951);
    auto functions = zov::sarvik::GetMouseJson()->GetFunctions();
    functions[2].MacroNumber = 14;
    zov::MouseFunctionComponent::SaveFunctions (functions);
    juce::Component::SafePointer<zov::MouseFunctionComponent> panel (&p.GetFunctionPanel());

    juce::Timer::callAfterDelay (300,
                                 []
                                 {
                                     ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr)
                                         << "the editor runs";
                                     zov::SignalHub::GetInstance().EmitMouseInfo (zov::FactoryReset, {});
                                 });
    panel->EditFunction (2, panel->GetRecords()[2]); // the default runner: the macro editor, modal
    EXPECT_NE (juce::Component::getCurrentlyModalComponent(), nullptr) << "open, and the call has returned";

    for (int waited = 0; panel != nullptr && waited < 5000; waited += 20)
        qztest::UiDriver::pump (20);
    qztest::DispatchMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 5000);
    EXPECT_EQ (panel.getComponent(), nullptr);
    EXPECT_EQ (zov::sarvik::GetMouseJson()->GetFunctions()[2].MacroNumber, 10);
    EXPECT_EQ (p.GetFunctionPanel().GetRecords()[2].MacroNumber, 10);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

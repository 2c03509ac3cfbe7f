// Every kind of box the programs show, opened through the function the program calls: its size
// and layout after it is shown and after the desktop's default look changes, and what answers
// it (Escape, Return, the window's close, minimising the box or the window behind it).
#include <App/PrivacyPolicyAlertWindow.h>
#include <MainSettings/FWUpgradeProgressWindow.h>

#include "ShellTestFolders.h"
#include "UiDriver.h"
#include <Common/Interface/SarvikAssetManager.h>

#include <Controls/Boxes.h>
#include <Controls/CustomAlertWindow.h>
#include <Controls/Prompter.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
using qztest::UiDriver;
using zov::PrivacyPolicyAlertWindow;

void SetWmState (juce::Component& window, bool iconic)
{
    qztest::SetWindowManagerState (window, iconic);
    UiDriver::pump (150);
}

// The owner: a window of the program's size, on the desktop.
struct OwnerWindow : juce::DocumentWindow
{
    OwnerWindow()
        : juce::DocumentWindow ("owner", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (false);
        setBounds (100, 80, 1200, 800);
        setVisible (true);
        UiDriver::pump (50);
    }
};

struct Kind
{
    const char* name;
    int width, height;
    // Opens the box as the program does; answers land in `answer`.
    std::function<void (juce::Component& owner, std::optional<int>& answer)> open;
    // What each user action answers: nullopt = nothing (the box stays).
    std::optional<int> escape, ret, close;
};

const Kind kKinds[] = {
    {"question", 500, 206,
     [] (juce::Component& owner, std::optional<int>& answer)
     {
         zov::Prompter::ShowConfirmBox (&owner, "Set values of Gaming Mouse", "Restore the default settings?",
                                        [&answer] (bool ok) { answer = ok ? 1 : 0; });
     },
     0, 1, 0},
    {"notice", 500, 206,
     [] (juce::Component& owner, std::optional<int>& answer)
     { zov::Prompter::ShowMessageBox (&owner, "Set values of Gaming Mouse", "Done.", [&answer] { answer = 1; }); },
     1, 1, 1},
    {"agreement", PrivacyPolicyAlertWindow::kWidth, PrivacyPolicyAlertWindow::kHeight,
     [] (juce::Component&, std::optional<int>& answer)
     { zov::ShowPrivacyAgreement ([&answer] (bool agreed) { answer = agreed ? 1 : 0; }); },
     0, 1, 0},
    {"progress", zov::FWUpgradeProgressWindow::kWidth, zov::FWUpgradeProgressWindow::kHeight,
     [] (juce::Component& owner, std::optional<int>& answer)
     {
         zov::Boxes::Open (std::make_unique<zov::FWUpgradeProgressWindow> (&owner), &owner,
                           [&answer] (int result) { answer = result; });
     },
     std::nullopt, std::nullopt, std::nullopt},
};

struct Action
{
    const char* name;
    std::function<void (zov::BoxWindow&, OwnerWindow&)> act;
    std::optional<int> Kind::*expected; // nullptr: never an answer
};

const Action kActions[] = {
    {"escape",
     [] (zov::BoxWindow& box, OwnerWindow&)
     { box.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)); },
     &Kind::escape},
    {"return",
     [] (zov::BoxWindow& box, OwnerWindow&)
     { box.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)); },
     &Kind::ret},
    {"close", [] (zov::BoxWindow& box, OwnerWindow&) { box.getPeer()->handleUserClosingWindow(); }, &Kind::close},
    {"minimise the box",
     [] (zov::BoxWindow& box, OwnerWindow&)
     {
         SetWmState (box, true);
         EXPECT_FALSE (box.isShowing()) << "minimised";
         SetWmState (box, false);
     },
     nullptr},
    {"hidden by the program", [] (zov::BoxWindow& box, OwnerWindow&) { box.setVisible (false); }, nullptr},
    {"minimise the window behind",
     [] (zov::BoxWindow&, OwnerWindow& owner)
     {
         SetWmState (owner, true);
         SetWmState (owner, false);
     },
     nullptr},
};

class BoxPolicy : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { shelltest::UsePrivateDataFolder(); }

    void TearDown() override
    {
        // Whatever a case left open goes unanswered.
        while (auto* box = zov::Boxes::Current())
            box->Finish (-1);
        UiDriver::pump (20);
    }
};

std::vector<juce::Rectangle<int>> ChildBounds (const juce::Component& c)
{
    std::vector<juce::Rectangle<int>> bounds;
    for (auto* child : c.getChildren())
        bounds.push_back (child->getBounds());
    return bounds;
}
} // namespace

TEST_F (BoxPolicy, EachKindKeepsItsLayoutAndAnswersOnlyAsItsKindSays)
{
    OwnerWindow owner;
    for (const auto& kind : kKinds)
        for (const auto& action : kActions)
        {
            SCOPED_TRACE (std::string (kind.name) + ", " + action.name);
            std::optional<int> answer;
            kind.open (owner, answer);
            UiDriver::pump (50);
            auto* box = zov::Boxes::Current();
            ASSERT_NE (box, nullptr);
            juce::Component::SafePointer<zov::BoxWindow> safe (box);
            ASSERT_TRUE (box->isShowing());
            EXPECT_TRUE (box->isCurrentlyModal (false));
            EXPECT_EQ (box->getWidth(), kind.width);
            EXPECT_EQ (box->getHeight(), kind.height);
            if (std::string (kind.name) != "agreement")
                EXPECT_LE (box->getScreenBounds().getCentre().getDistanceFrom (owner.getScreenBounds().getCentre()), 1)
                    << "centred on the window it belongs to";
            const auto children = ChildBounds (*box);
            EXPECT_FALSE (children.empty());

            // A look change anywhere on the desktop (another box's, a page's) leaves it as built.
            juce::LookAndFeel_V4 other;
            juce::Desktop::getInstance().setDefaultLookAndFeel (&other);
            juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
            UiDriver::pump (20);
            EXPECT_EQ (box->getWidth(), kind.width) << "after a look change";
            EXPECT_EQ (box->getHeight(), kind.height) << "after a look change";
            EXPECT_EQ (ChildBounds (*box), children) << "its controls where they were";

            action.act (*box, owner);
            UiDriver::pump (50);
            const auto expected = action.expected != nullptr ? kind.*(action.expected) : std::nullopt;
            EXPECT_EQ (answer, expected);
            if (!expected.has_value())
            {
                ASSERT_NE (safe, nullptr) << "an unanswered box stays";
                EXPECT_EQ (zov::Boxes::Current(), safe.getComponent());
                EXPECT_TRUE (safe->isShowing());
                EXPECT_TRUE (safe->isCurrentlyModal (false)) << "and keeps the window behind it from clicks";
                EXPECT_TRUE (owner.isCurrentlyBlockedByAnotherModalComponent());
                safe->Finish (-1);
                UiDriver::pump (20);
            }
            EXPECT_EQ (zov::Boxes::Current(), nullptr);
            EXPECT_FALSE (owner.isCurrentlyBlockedByAnotherModalComponent()) << "the window takes clicks again";
        }
}

// Boxes of a program open one after another, each answered by its own buttons, in order: a
// failure is read before the restart notice that follows it.
TEST_F (BoxPolicy, ASecondBoxWaitsUntilTheFirstIsAnswered)
{
    OwnerWindow owner;
    juce::StringArray answered;
    zov::Prompter::ShowMessageBox (&owner, "Set values of Gaming Mouse", "The settings could not be saved.",
                                   [&] { answered.add ("failure"); });
    zov::Prompter::ShowConfirmBox (&owner, "Set values of Gaming Mouse", "Restart now?",
                                   [&] (bool ok) { answered.add (ok ? "restart" : "later"); });
    UiDriver::pump (50);
    auto* first = dynamic_cast<zov::CustomAlertWindow*> (zov::Boxes::Current());
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->GetCancelButton(), nullptr) << "the failure shows first";
    EXPECT_EQ (zov::Boxes::Waiting(), 1);
    int onScreen = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        onScreen += dynamic_cast<zov::BoxWindow*> (juce::Desktop::getInstance().getComponent (i)) != nullptr &&
                    juce::Desktop::getInstance().getComponent (i)->isVisible();
    EXPECT_EQ (onScreen, 1) << "one box on the screen";

    // A real click on the failure's OK answers it alone.
    {
        auto* ok = first->GetOkButton();
        ASSERT_NE (ok, nullptr);
        const auto at = first->getLocalPoint (ok, ok->getLocalBounds().getCentre()).toFloat();
        auto* peer = first->getPeer();
        const auto t = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, t);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, t + 10);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, t + 20);
    }
    UiDriver::pump (50);
    ASSERT_EQ (answered.size(), 1);
    EXPECT_EQ (answered[0], "failure");
    auto* second = dynamic_cast<zov::CustomAlertWindow*> (zov::Boxes::Current());
    ASSERT_NE (second, nullptr);
    EXPECT_NE (second->GetCancelButton(), nullptr) << "the question comes next";
    EXPECT_TRUE (second->isShowing());
    EXPECT_LE (second->getScreenBounds().getCentre().getDistanceFrom (owner.getScreenBounds().getCentre()), 1);
    second->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    UiDriver::pump (50);
    EXPECT_EQ (answered, juce::StringArray ({"failure", "restart"}));
}

// A box asked for by a page that went before the box's turn came is not shown; the open box
// stays and answers even when its page went.
TEST_F (BoxPolicy, AWaitingBoxOfAPageThatWentIsDropped)
{
    OwnerWindow owner;
    auto page = std::make_unique<juce::Component>();
    owner.setContentNonOwned (page.get(), false);
    int first = 0, second = 0;
    zov::Prompter::ShowConfirmBox (page.get(), "T", "First?", [&] (bool) { ++first; });
    zov::Prompter::ShowConfirmBox (page.get(), "T", "Second?", [&] (bool) { ++second; });
    UiDriver::pump (30);
    owner.clearContentComponent();
    page.reset();
    auto* box = zov::Boxes::Current();
    ASSERT_NE (box, nullptr);
    box->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    UiDriver::pump (50);
    EXPECT_EQ (first, 1);
    EXPECT_EQ (second, 0);
    EXPECT_EQ (zov::Boxes::Current(), nullptr);
    EXPECT_EQ (zov::Boxes::Waiting(), 0);
}

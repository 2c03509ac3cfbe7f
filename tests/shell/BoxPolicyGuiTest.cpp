// Every kind of box the programs show, opened through the function the program calls: its size
// and layout after it is shown and after the desktop's default look changes, and what answers
// it (Escape, Return, the window's close, minimising the box or the window behind it).
#include <App/PrivacyPolicyAlertWindow.h>
#include <MainSettings/FWUpgradeProgressWindow.h>

#include "BuildFolders.h"
#include "MessagePump.h"
#include "ShellTestFolders.h"
#include "UiDriver.h"
#include <Common/Interface/Language.h>
#include <Common/Interface/SarvikAssetManager.h>

#include <Controls/Boxes.h>
#include <Controls/CustomAlertWindow.h>
#include <Controls/Prompter.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
using zov::PrivacyPolicyAlertWindow;

// Until the toolkit has read the new state (it reads it again on the property's change).
void SetWmState (juce::Component& window, bool iconic)
{
    qztest::SetWindowManagerState (window, iconic);
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return window.isShowing() != iconic; }, 5000))
        << "the toolkit never saw the window " << (iconic ? "minimised" : "back");
}

// The owner: a window of the program's size, on the desktop (painted once: it is on the screen).
struct OwnerWindow : juce::DocumentWindow
{
    OwnerWindow()
        : juce::DocumentWindow ("owner", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (false);
        setBounds (100, 80, 1200, 800);
        setVisible (true);
        EXPECT_TRUE (qztest::DispatchMessagesUntil ([this] { return paints > 0; }, 5000)) << "the owner never painted";
    }

    void paint (juce::Graphics& g) override
    {
        juce::DocumentWindow::paint (g);
        ++paints;
    }

    int paints = 0;
};

// Until a box is open and on the screen; the box, or nullptr.
zov::BoxWindow* ShownBox()
{
    qztest::DispatchMessagesUntil (
        [] { return zov::Boxes::Current() != nullptr && zov::Boxes::Current()->isShowing(); }, 5000);
    return zov::Boxes::Current();
}

struct Kind
{
    const char* name;
    int width, height; // at least: a box grows for a long text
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
        qztest::DispatchMessagesPostedSoFar(); // the closed boxes are deleted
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
            auto* box = ShownBox();
            ASSERT_NE (box, nullptr);
            juce::Component::SafePointer<zov::BoxWindow> safe (box);
            ASSERT_TRUE (box->isShowing());
            EXPECT_TRUE (box->isCurrentlyModal (false));
            EXPECT_GE (box->getWidth(), kind.width);
            EXPECT_GE (box->getHeight(), kind.height);
            const auto size = box->getLocalBounds();
            if (std::string (kind.name) != "agreement")
            {
                EXPECT_LE (box->getScreenBounds().getCentre().getDistanceFrom (owner.getScreenBounds().getCentre()), 1)
                    << "centred on the window it belongs to";
            }
            const auto children = ChildBounds (*box);
            EXPECT_FALSE (children.empty());

            // A look change anywhere on the desktop (another box's, a page's) leaves it as built.
            juce::LookAndFeel_V4 other;
            juce::Desktop::getInstance().setDefaultLookAndFeel (&other);
            juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
            qztest::DispatchMessagesPostedSoFar(); // what the change posted has run
            EXPECT_EQ (box->getLocalBounds(), size) << "after a look change";
            EXPECT_EQ (ChildBounds (*box), children) << "its controls where they were";

            action.act (*box, owner);
            const auto expected = action.expected != nullptr ? kind.*(action.expected) : std::nullopt;
            // The agreement's Agree answers once its choice is saved (off the message thread).
            if (expected.has_value())
            {
                EXPECT_TRUE (qztest::DispatchMessagesUntil ([&answer] { return answer.has_value(); }, 5000));
            }
            else
            {
                // A modal state the toolkit ended (hidden, minimised) is taken back from the loop.
                EXPECT_TRUE (qztest::DispatchMessagesUntil (
                    [&safe] { return safe != nullptr && safe->isShowing() && safe->isCurrentlyModal (false); }, 5000))
                    << "the box never came back modal";
            }
            EXPECT_EQ (answer, expected);
            if (!expected.has_value())
            {
                ASSERT_NE (safe, nullptr) << "an unanswered box stays";
                EXPECT_EQ (zov::Boxes::Current(), safe.getComponent());
                EXPECT_TRUE (safe->isShowing());
                EXPECT_TRUE (safe->isCurrentlyModal (false)) << "and keeps the window behind it from clicks";
                EXPECT_TRUE (owner.isCurrentlyBlockedByAnotherModalComponent());
                safe->Finish (-1);
                qztest::DispatchMessagesPostedSoFar(); // the closed box is deleted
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
    auto* first = dynamic_cast<zov::CustomAlertWindow*> (ShownBox());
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
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return !answered.isEmpty(); }, 5000))
        << "the click answered nothing";
    ASSERT_EQ (answered.size(), 1);
    EXPECT_EQ (answered[0], "failure");
    auto* second = dynamic_cast<zov::CustomAlertWindow*> (ShownBox());
    ASSERT_NE (second, nullptr);
    EXPECT_NE (second->GetCancelButton(), nullptr) << "the question comes next";
    EXPECT_TRUE (second->isShowing());
    EXPECT_LE (second->getScreenBounds().getCentre().getDistanceFrom (owner.getScreenBounds().getCentre()), 1);
    second->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return answered.size() == 2; }, 5000))
        << "Return answered nothing";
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
    ASSERT_NE (ShownBox(), nullptr);
    owner.clearContentComponent();
    page.reset();
    auto* box = zov::Boxes::Current();
    ASSERT_NE (box, nullptr);
    box->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return first == 1 && zov::Boxes::Current() == nullptr; }, 5000));
    qztest::DispatchMessagesPostedSoFar(); // the dropped box is deleted, unanswered
    EXPECT_EQ (first, 1);
    EXPECT_EQ (second, 0);
    EXPECT_EQ (zov::Boxes::Current(), nullptr);
    EXPECT_EQ (zov::Boxes::Waiting(), 0);
}

namespace
{
const char* const kLanguages[] = {"en.txt", "zh-cn.txt", "ru.txt"};

// The translation files the program ships (built beside it).
juce::File TranslationFolder()
{
    return juce::File (juce::String (qztest::ProgramFolder())).getChildFile ("tr");
}

// Every text of a translation file, the values the program fills in put in: a path as long as a
// settings file's copy in a long home folder (no space in it to wrap at), a version, a key.
juce::StringArray FilledTexts (const juce::File& file)
{
    const juce::LocalisedStrings strings (file, true);
    const auto path = juce::String ("/home/a-user-with-a-rather-long-name/.config/Sarvik/Gaming Mouse/Q/"
                                    "mouse.json.20261216-040507-123.unreadable");
    juce::StringArray texts;
    for (const auto& key : strings.getMappings().getAllKeys())
        texts.add (strings.translate (key)
                       .replace ("%1", path)
                       .replace ("%2", path)
                       .replace ("{v}", "10.20.300")
                       .replace ("{k}", "Print Screen"));
    return texts;
}

int VisibleCharacters (const juce::String& text)
{
    int count = 0;
    for (auto c : text)
        count += juce::CharacterFunctions::isWhitespace (c) ? 0 : 1;
    return count;
}

// The text as the box draws it in `area`: every character there, none outside (a cut line would
// end in an ellipsis, lose its end, or run past the area).
void ExpectWhole (juce::GlyphArrangement glyphs, const juce::String& text, juce::Rectangle<int> area)
{
    int shown = 0;
    const auto inside = area.toFloat().expanded (0.5f);
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);
        if (glyph.isWhitespace())
            continue;
        ++shown;
        const auto bounds = glyph.getBounds();
        if (!inside.contains (bounds))
        {
            ADD_FAILURE() << "\"" << text << "\": \"" << juce::String::charToString (glyph.getCharacter()) << "\" at "
                          << bounds.toString() << " outside " << area.toString();
            return;
        }
    }
    EXPECT_EQ (shown, VisibleCharacters (text)) << text;
}

// The box's title and message whole, in their places, the box within `screen`.
void ExpectWhole (const zov::CustomAlertWindow::Layout& layout, const juce::String& title, const juce::String& message,
                  juce::Rectangle<int> screen)
{
    EXPECT_LE (layout.width, screen.getWidth()) << message;
    EXPECT_LE (layout.height, screen.getHeight()) << message;
    EXPECT_LE (layout.title.getBottom(), layout.titleLineY);
    EXPECT_LE (layout.titleLineY + 2, layout.message.getY());
    EXPECT_LE (layout.message.getBottom(), layout.footerTop) << "above the buttons";
    EXPECT_LE (layout.footerTop + 36, layout.height);
    ExpectWhole (zov::CustomAlertWindow::ArrangeTitle (title, layout), title, layout.title);
    ExpectWhole (zov::CustomAlertWindow::ArrangeMessage (message, layout), message, layout.message);
}
} // namespace

// Every text of the three languages reads whole in a box, as its message or its title: the box
// wraps it and grows (taller, then wider) within the screen. The same on a small screen.
TEST_F (BoxPolicy, EveryTextReadsWholeInItsBox)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto screen = display->userArea;
    const juce::Rectangle<int> smallScreen (0, 0, 800, 600);
    const auto tr = TranslationFolder();
    for (const auto* language : kLanguages)
    {
        const auto texts = FilledTexts (tr.getChildFile (language));
        ASSERT_GT (texts.size(), 100) << language;
        for (const auto& text : texts)
        {
            SCOPED_TRACE (juce::String (language) + ": " + text);
            for (const bool asTitle : {false, true})
            {
                const auto title = asTitle ? text : juce::String ("Mouse Settings");
                const auto message = asTitle ? juce::String ("Done.") : text;
                zov::CustomAlertWindow box (title, message, "OK", "Cancel", {}, juce::MessageBoxIconType::QuestionIcon,
                                            nullptr);
                const auto& layout = box.GetLayout();
                EXPECT_EQ (box.getWidth(), layout.width);
                EXPECT_EQ (box.getHeight(), layout.height);
                ExpectWhole (layout, title, message, screen);
                ASSERT_NE (box.GetOkButton(), nullptr);
                EXPECT_EQ (box.GetOkButton()->getY(), layout.footerTop) << "the buttons below the message";
                EXPECT_TRUE (box.getLocalBounds().contains (box.GetOkButton()->getBounds()));

                ExpectWhole (zov::CustomAlertWindow::PlanLayout (title, message, 500, 52, smallScreen), title, message,
                             smallScreen);
            }
            // A progress window's line of text, above its bar.
            zov::FWUpgradeProgressWindow progress (nullptr);
            progress.SetStatus (text);
            ExpectWhole (progress.GetLayout(), progress.getName(), text, screen);
            EXPECT_EQ (progress.getHeight(), progress.GetLayout().height);
        }
    }
}

// The boxes that used to end in "..." open as the program opens them, in the three languages, read
// whole on the screen; their pictures are kept for a person to look at.
TEST_F (BoxPolicy, TheLongestBoxesReadWholeOnScreen)
{
    OwnerWindow owner;
    const auto tr = TranslationFolder();
    const juce::LocalisedStrings english (tr.getChildFile ("en.txt"), true);
    const std::pair<const char*, const char*> boxes[] = {
        {"common_function", "The common function is saved on this PC"},
        {"macro_button", "did not answer when the button was set"},
        {"settings_kept", "It was kept as"},
        {"settings_left_as_it_is", "nor moved aside"},
    };
    for (const auto* language : kLanguages)
    {
        zov::sarvik::LoadTranslationsFromFile (tr.getChildFile (language));
        for (const auto& [name, part] : boxes)
        {
            SCOPED_TRACE (juce::String (language) + ": " + name);
            juce::String key;
            for (const auto& k : english.getMappings().getAllKeys())
                if (k.contains (part))
                    key = k;
            ASSERT_TRUE (key.isNotEmpty()) << "no text with \"" << part << "\"";
            const juce::String file ("/home/a-user-with-a-rather-long-name/.config/Sarvik/Gaming Mouse/Q/mouse.json");
            const auto text = TRANS (key).replace ("%1", file).replace ("%2", file + ".20261216-040507-123.unreadable");
            zov::Prompter::ShowMessageBox (&owner, TRANS ("Mouse Settings"), text);
            auto* box = dynamic_cast<zov::CustomAlertWindow*> (ShownBox());
            ASSERT_NE (box, nullptr);
            ASSERT_TRUE (box->isShowing());
            ExpectWhole (box->GetLayout(), box->getName(), text, box->getParentMonitorArea());
            EXPECT_TRUE (box->getParentMonitorArea().contains (box->getScreenBounds()));
            const auto shot = box->createComponentSnapshot (box->getLocalBounds());
            const auto out = juce::File (juce::String (qztest::OutputFolder ("screenshots")))
                                 .getChildFile (juce::String ("box_") + name + "_" + language + ".png");
            out.deleteFile();
            juce::FileOutputStream stream (out);
            ASSERT_TRUE (stream.openedOk());
            juce::PNGImageFormat().writeImageToStream (shot, stream);
            box->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
            EXPECT_TRUE (qztest::DispatchMessagesUntil ([] { return zov::Boxes::Current() == nullptr; }, 5000));
            qztest::DispatchMessagesPostedSoFar(); // the closed box is deleted
        }
    }
    zov::sarvik::LoadTranslationsFromFile ({});
}

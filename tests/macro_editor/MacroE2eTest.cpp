// The macro page of the real settings program on the virtual mouse, driven by pointer events
// through the X server: a new "Copy" macro made in the editor lands in mouse.json, a drag puts it
// on the Forward button of the mouse, and after the program and the mouse restart both the row
// and the button's caption are back as they were. With the editor open, an area another window
// uncovers is painted again at once.
#include "CoverWindow.h"
#include "ProcFigures.h"
#include "ProgramSession.h"
#include "SuiteFolders.h"
#include "XTestDriver.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
constexpr int kStepMs = 5000;      // one user step's visible effect
constexpr int kDesignWidth = 1920; // the window's own width in units; the screen scales it

// Positions in the window's units. The home page covers the whole window (its top 40 units
// lie under the title bar); the macro page is in its container at (148, 129).
struct Point
{
    int x, y;
};
struct Area
{
    int x, y, width, height;
};
constexpr Point kMouseMacroButton{802 + 318 / 2, 795 + 86 / 2};
constexpr Point kPage{148, 129};
// The list (1716 x 284) at the page's bottom: 16 margin and 16 gap, then the title line of 33
// ("Macro", then "New Macro" right after it), an empty line of 33 and the rows of 324 x 40.
constexpr Point kList{kPage.x, kPage.y + 553};
constexpr Point kNewMacroButton{kList.x + 200, kList.y + 32 + 33 / 2};
constexpr Area kFirstRow{kList.x + 16, kList.y + 32 + 33 + 33, 324, 40};
constexpr Point kInsideList{kList.x + 800, kList.y + 200};
// The mouse picture at (408, 27) on the page and its Forward hotspot.
constexpr Area kForwardHotspot{kPage.x + 408, kPage.y + 27 + 207, 200, 36};
constexpr Area kBackwardHotspot{kPage.x + 408, kPage.y + 27 + 362, 200, 36};
// The hotspots' left parts, clear of their centred captions.
constexpr Area kForwardCaptionLeft{kForwardHotspot.x + 8, kForwardHotspot.y + 8, 50, 20};
constexpr Area kBackwardCaptionLeft{kBackwardHotspot.x + 8, kBackwardHotspot.y + 8, 50, 20};
// Background where the pointer rests without hovering over anything.
constexpr Point kRestingPlace{60, 960};
// The editor, 606 x 810, centred on the 1716 x 951 page: its title bar, its three tabs (equal
// widths, 72 apart, centred; "Command" is the third), the "Copy" choice that leads the
// "Commonly used shortcuts" group of the "Command" page, and OK.
constexpr Point kEditor{kPage.x + (1716 - 606) / 2, kPage.y + (951 - 810) / 2};
constexpr Point kEditorTitleBar{kEditor.x + 450, kEditor.y + 30};
constexpr Point kCommandTab{kEditor.x + 480, kEditor.y + 80 + 46 / 2};
constexpr Point kCopyChoice{kEditor.x + 60, kEditor.y + 567};
constexpr Point kCopyRadioDot{kEditor.x + 26, kEditor.y + 567};
constexpr Point kOkButton{kEditor.x + 436 + 154 / 2, kEditor.y + 758 + 36 / 2};
constexpr Point kCancelButton{kEditor.x + 274 + 154 / 2, kEditor.y + 758 + 36 / 2};
// A part of the editor another window covers and uncovers (its first page's upper left), and
// where the pointer rests meanwhile: on the editor's title bar, clear of the cover, whose
// crossing would bring the program events of its own.
constexpr Area kCoveredPart{kEditor.x + 40, kEditor.y + 140, 240, 160};
constexpr Point kPointerOverEditor{kEditor.x + 300, kEditor.y + 30};

Point Centre (const Area& a)
{
    return {a.x + a.width / 2, a.y + a.height / 2};
}

bool IsBlack (std::uint32_t argb)
{
    return (argb & 0xFFFFFFu) == 0;
}

bool IsAccentBlue (std::uint32_t argb)
{
    return ((argb >> 16) & 0xFF) < 0x30 && ((argb >> 8) & 0xFF) > 0x90 && (argb & 0xFF) > 0xE0;
}

// Two grabs of one place show the same thing: the page's background shades differ by a step or
// two between runs, a caption or a row does not.
bool LookAlike (const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16})
            if (std::abs ((int) ((a[i] >> shift) & 0xFF) - (int) ((b[i] >> shift) & 0xFF)) > 8)
                return false;
    return true;
}

juce::var MacrosIn (const std::string& mouseJson)
{
    return juce::JSON::parse (juce::String::fromUTF8 (mouseJson.c_str()))["Macros"];
}

class MacroE2e : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE (server.Display().empty());
        QZ_REQUIRE_SESSION (session);
        ASSERT_TRUE (driver.IsOpen());
        session.SetDisplay (server.Display());
        ASSERT_TRUE (session.StartVirtualMouse());
        ASSERT_TRUE (session.StartLoggedInUser()) << Diagnosis();
    }

    void TearDown() override { session.StopAll(); }

    // Starts the program and opens its macro page.
    bool StartOnMacroPage()
    {
        const auto shown = session.StartToWindow ("WvGamingUI");
        program = shown.program;
        window = shown.window;
        if (!window)
            return false;
        pid = program->Pid();
        scale = window->width / (double) kDesignWidth;
        driver.SetWindow (window->id, scale);
        // The first paint comes after the window is mapped: click until the page is there.
        return qztest::WaitUntil (
            [&]
            {
                Click (kMouseMacroButton);
                return qztest::WaitUntil ([&] { return IsBlack (Pixel (kInsideList)); }, 500, 50);
            },
            kStepMs, 0);
    }

    void Click (Point p) { driver.Click (p.x, p.y); }

    // Drags a macro row onto a hotspot of the mouse picture.
    void Drag (const Area& from, const Area& to)
    {
        const auto row = Centre (from);
        const auto target = Centre (to);
        driver.Move (row.x, row.y);
        driver.Pause (50);
        driver.Press (1);
        driver.Move (row.x + 10, row.y - 10); // the row asks for the drag; the page starts it
        driver.Pause (200);
        for (int i = 1; i <= 10; ++i)
        {
            driver.Move (row.x + (target.x - row.x) * i / 10, row.y + (target.y - row.y) * i / 10);
            driver.Pause (20);
        }
        driver.Release (1);
    }

    // mouse.json as the program would find it, with these records in "Macros".
    bool WriteLibrary (const juce::var& macros)
    {
        auto text = session.ReadDataFile ("mouse.json");
        if (text.empty())
            text = qztest::ReadTextFile (session.ProgramFolder() + "/default_mouse.json");
        auto root = juce::JSON::parse (juce::String::fromUTF8 (text.c_str()));
        if (!root.isObject())
            return false;
        root.getDynamicObject()->setProperty ("Macros", macros);
        return session.WriteDataFile ("mouse.json", juce::JSON::toString (root).toStdString());
    }

    // Ends the program and the mouse, and starts both again on the macro page.
    bool RestartProgramAndMouse()
    {
        if (!program->Signal (SIGTERM) || !program->WaitForExit (kStepMs).has_value())
            return false;
        session.StopVirtualMouse();
        return session.StartVirtualMouse() && StartOnMacroPage() && RestPointer();
    }

    // A caption's left part: blue for a macro the library holds, yellow for an unsaved one.
    bool IsUnsavedMark (const Area& a) const
    {
        const auto pixels = Grab (a);
        return !pixels.empty() && std::all_of (pixels.begin(), pixels.end(),
                                               [] (std::uint32_t p) { return (p & 0xFFFFFFu) == 0xFFFF00u; });
    }

    // Parks the pointer where it hovers over nothing and waits for a tooltip to go.
    bool RestPointer()
    {
        driver.Move (kRestingPlace.x, kRestingPlace.y);
        return qztest::WaitUntil ([&] { return qztest::WindowsOfProcess (server.Display(), pid).size() == 1; }, kStepMs,
                                  50);
    }

    // Drags the first row onto `hotspot` until the virtual mouse's state file holds every line of
    // `expected`. A drag lost on a loaded machine is made again; a refusal opens a box and stays,
    // which ends the tries. A hotspot's tooltip (a small window of its own) is no box.
    bool DropOn (const Area& hotspot, const std::vector<std::string>& expected)
    {
        const auto boxShown = [&]
        {
            for (const auto& w : qztest::WindowsOfProcess (server.Display(), pid))
                if (w.id != window->id && w.height > 100)
                    return true;
            return false;
        };
        const auto holdsAll = [&]
        {
            const auto state = StateFile();
            for (const auto& line : expected)
                if (state.find (line) == std::string::npos)
                    return false;
            return true;
        };
        return qztest::WaitUntil (
            [&]
            {
                if (boxShown())
                    return false;
                (void) RestPointer(); // a tip left from the last try goes with the pointer
                Drag (kFirstRow, hotspot);
                return qztest::WaitUntil (holdsAll, 2000, 50);
            },
            3 * kStepMs, 0);
    }

    std::vector<std::uint32_t> Grab (const Area& a) const
    {
        int width = 0, height = 0;
        const auto all = qztest::GrabWindowPixels (server.Display(), window->id, width, height);
        return qztest::CropInUnits (all, width, height, scale, a.x, a.y, a.width, a.height);
    }

    bool IsFilled (const Area& a) const
    {
        const auto pixels = Grab (a);
        return !pixels.empty() && std::all_of (pixels.begin(), pixels.end(), IsAccentBlue);
    }

    // A window of the test's own over an area of the program's window (in its units).
    std::unique_ptr<qztest::CoverWindow> CoverOver (const Area& a) const
    {
        return std::make_unique<qztest::CoverWindow> (
            server.Display(), window->x + (int) std::lround (a.x * scale), window->y + (int) std::lround (a.y * scale),
            (int) std::lround (a.width * scale), (int) std::lround (a.height * scale));
    }

    std::uint32_t Pixel (Point p) const
    {
        const auto one = Grab ({p.x, p.y, 2, 2});
        return one.empty() ? 0xFF123456u : one.front();
    }

    std::string StateFile() const { return qztest::ReadTextFile (session.Root() + "/virtual-mouse.txt"); }

    bool Screenshot (const std::string& name) const
    {
        return session.Screenshot (*window, qztest::ScreenshotPath (name));
    }

    std::string Diagnosis() const
    {
        std::string text;
        for (const char* name : {"WvGamingUI", "WvService", "WvBgService", "WvGamingTray"})
            text += std::string ("\n== ") + name + ":\n" + session.Log (name) + session.ErrorOutput (name);
        return text + "\n== virtual mouse:\n" + StateFile();
    }

    qztest::PrivateXServer server{96};
    qztest::ProgramSession session;
    qztest::XTestDriver driver{server.Display()};
    std::optional<qztest::WindowInfo> window;
    qztest::ChildProcess* program = nullptr;
    pid_t pid = 0;
    double scale = 1.0;
};

// What the mouse holds for a "Copy" function on Forward: button 4 (Forward) runs macro slot 5
// (function 5, macro 5), and slot 5 holds Left Ctrl + C pressed then released, named "<{25}>"
// in UTF-16.
const char* const kForwardRunsSlot5 = "\nbutton 4 5 0 0 0 0 5 0\n";
const char* const kSlot5HoldsCopy = "\nmacro 5 2 1033 010106000000010000000000 3c007b00320035007d003e00\n";
} // namespace

// A hotspot's tip shows while the pointer rests on it, though nothing in the program polls the
// pointer (the tooltip window's timer wakes on the move), and goes once the pointer rests
// elsewhere.
TEST_F (MacroE2e, HotspotTipShowsWhileThePointerRestsOnIt)
{
    ASSERT_TRUE (StartOnMacroPage()) << Diagnosis();
    ASSERT_TRUE (RestPointer()) << Diagnosis();
    const auto spot = Centre (kForwardHotspot);
    driver.Move (spot.x, spot.y);
    std::optional<qztest::WindowInfo> tip;
    ASSERT_TRUE (qztest::WaitUntil (
        [&]
        {
            for (const auto& w : qztest::WindowsOfProcess (server.Display(), pid))
                if (w.id != window->id)
                    tip = w;
            return tip.has_value();
        },
        kStepMs, 50))
        << "no tip while the pointer rests on the Forward hotspot" << Diagnosis();
    EXPECT_LT (tip->height, 100) << "a tip, not a box";
    EXPECT_TRUE (session.Screenshot (*tip, qztest::ScreenshotPath ("macro_e2e_hotspot_tip.png")));
    EXPECT_TRUE (Screenshot ("macro_e2e_hotspot_tip_page.png"));
    EXPECT_TRUE (RestPointer()) << "the tip goes once the pointer rests elsewhere";
}

TEST_F (MacroE2e, CopyMacroMadeWithThePointerIsSavedPutOnForwardAndBackAfterARestart)
{
    ASSERT_TRUE (StartOnMacroPage()) << Diagnosis();
    ASSERT_EQ (MacrosIn (session.ReadDataFile ("mouse.json")).size(), 0);

    // New Macro, the "Command" tab, "Copy", OK.
    Click (kNewMacroButton);
    ASSERT_TRUE (qztest::WaitUntil ([&] { return IsBlack (Pixel (kEditorTitleBar)); }, kStepMs, 50))
        << "the editor opens";
    // Both clicks again while Copy does not show chosen: a loaded machine has lost one.
    const bool chosen = qztest::WaitUntil (
        [&]
        {
            Click (kCommandTab);
            Click (kCopyChoice);
            return qztest::WaitUntil ([&] { return IsAccentBlue (Pixel (kCopyRadioDot)); }, 1000, 50);
        },
        kStepMs, 0);
    if (!chosen)
        Screenshot ("macro_e2e_choice_failed.png");
    ASSERT_TRUE (chosen) << "Copy is chosen";
    EXPECT_TRUE (Screenshot ("macro_e2e_editor_command.png"));
    Click (kOkButton);

    ASSERT_TRUE (
        qztest::WaitUntil ([&] { return MacrosIn (session.ReadDataFile ("mouse.json")).size() == 1; }, kStepMs, 50))
        << Diagnosis();
    const auto saved = MacrosIn (session.ReadDataFile ("mouse.json"))[0];
    EXPECT_EQ (saved["Name"].toString(), "Copy");
    EXPECT_EQ ((int) saved["MacroType"], 3);
    EXPECT_EQ ((int) saved["PredefinedMacroID"], 25);
    EXPECT_EQ ((int) saved["MacroNumber"], 1);
    const auto id = saved["ID"].toString();
    EXPECT_EQ (id.length(), 36) << id;
    ASSERT_TRUE (qztest::WaitUntil ([&] { return !IsBlack (Pixel (kEditorTitleBar)); }, kStepMs, 50))
        << "the editor closes";

    // The new row onto the Forward button: the mouse runs the function from its macro slot.
    const bool dropped = DropOn (kForwardHotspot, {kForwardRunsSlot5, kSlot5HoldsCopy});
    if (!dropped)
        Screenshot ("macro_e2e_drop_failed.png");
    ASSERT_TRUE (dropped) << Diagnosis();
    ASSERT_TRUE (RestPointer());
    // The caption: the hotspot filled as assigned, the dropped row's picture faded from it.
    ASSERT_TRUE (qztest::WaitUntil ([&] { return IsFilled (kForwardCaptionLeft); }, kStepMs, 50));
    const auto rowBefore = Grab (kFirstRow);
    const auto captionBefore = Grab (kForwardHotspot);
    ASSERT_FALSE (rowBefore.empty());
    EXPECT_TRUE (Screenshot ("macro_e2e_page_dropped.png"));

    // The program and the mouse start again: the same record, the same row and caption.
    ASSERT_TRUE (program->Signal (SIGTERM));
    ASSERT_TRUE (program->WaitForExit (kStepMs).has_value());
    session.StopVirtualMouse();
    ASSERT_TRUE (session.StartVirtualMouse());
    ASSERT_TRUE (StartOnMacroPage()) << Diagnosis();
    ASSERT_TRUE (RestPointer());
    EXPECT_TRUE (qztest::WaitUntil ([&] { return LookAlike (Grab (kFirstRow), rowBefore); }, kStepMs, 100))
        << "the row";
    EXPECT_TRUE (qztest::WaitUntil ([&] { return LookAlike (Grab (kForwardHotspot), captionBefore); }, kStepMs, 100))
        << "Forward's caption, read from the mouse" << Diagnosis();
    EXPECT_TRUE (Screenshot ("macro_e2e_page_after_restart.png"));

    const auto macros = MacrosIn (session.ReadDataFile ("mouse.json"));
    ASSERT_EQ (macros.size(), 1);
    EXPECT_EQ (macros[0]["ID"].toString(), id);
    EXPECT_EQ (macros[0]["Name"].toString(), "Copy");
    EXPECT_EQ ((int) macros[0]["PredefinedMacroID"], 25);
    const auto state = StateFile();
    EXPECT_NE (state.find (kForwardRunsSlot5), std::string::npos) << state;
    EXPECT_NE (state.find (kSlot5HoldsCopy), std::string::npos) << state;
}

// One library macro with a repeat on two buttons: A pressed and released, repeated twice more.
// The read-back of a button calls any macro with a repeat a sequence; the library holds it as
// a keystroke. Both buttons take it, and neither shows it unsaved after a restart.
TEST_F (MacroE2e, OneRepeatedMacroGoesOnForwardAndBackwardAndStaysSaved)
{
    const auto record = juce::JSON::parse (R"({"Name": "MacA", "ID": "6c1f3a52-0d7e-4f0e-9a41-3b8f2d9c5e11",
        "MacroNumber": 1, "RepeatOption": 3, "RepeatData": 3, "MacroType": 1,
        "Macro": [{"Type": 1, "Data": "41"}, {"Type": 2, "Data": "41"}], "PredefinedMacroID": 31,
        "DelayTimeState": false, "DelayTime": 0})");
    ASSERT_TRUE (WriteLibrary (juce::Array<juce::var> (record)));
    ASSERT_TRUE (StartOnMacroPage()) << Diagnosis();
    ASSERT_TRUE (RestPointer());

    // Button 4 (Forward) and 3 (Backward) run slots 5 and 4 three times; both slots hold A down
    // and released, named "MacA" in UTF-16.
    const std::string forwardRuns = "\nbutton 4 5 3 0 0 0 5 0\n", backwardRuns = "\nbutton 3 4 3 0 0 0 4 0\n";
    const std::string slotTail = " 2 1033 010004000000010000000000 4d00610063004100";
    ASSERT_TRUE (DropOn (kForwardHotspot, {forwardRuns, "\nmacro 5" + slotTail})) << Diagnosis();
    ASSERT_TRUE (RestPointer());
    const bool both = DropOn (kBackwardHotspot, {backwardRuns, "\nmacro 4" + slotTail});
    if (!both)
        Screenshot ("macro_e2e_second_button_failed.png");
    ASSERT_TRUE (both) << "windows: " << qztest::WindowsOfProcess (server.Display(), pid).size() << Diagnosis();
    ASSERT_TRUE (RestPointer());
    EXPECT_EQ (qztest::WindowsOfProcess (server.Display(), pid).size(), 1u) << "no box was shown";
    EXPECT_TRUE (qztest::WaitUntil ([&] { return IsFilled (kForwardCaptionLeft) && IsFilled (kBackwardCaptionLeft); },
                                    kStepMs, 50));

    ASSERT_TRUE (RestartProgramAndMouse()) << Diagnosis();
    const bool saved = qztest::WaitUntil (
        [&] { return IsFilled (kForwardCaptionLeft) && IsFilled (kBackwardCaptionLeft); }, kStepMs, 100);
    EXPECT_TRUE (Screenshot ("macro_e2e_repeat_on_two_buttons.png"));
    EXPECT_TRUE (saved) << "both captions blue: the library holds the macro" << Diagnosis();
    EXPECT_FALSE (IsUnsavedMark (kForwardCaptionLeft));
    EXPECT_FALSE (IsUnsavedMark (kBackwardCaptionLeft));
    const auto state = StateFile();
    EXPECT_NE (state.find (forwardRuns), std::string::npos) << state;
    EXPECT_NE (state.find (backwardRuns), std::string::npos) << state;
}

// mouse.json gone while the program runs: a new macro starts a fresh settings document from the
// defaults, and is there after a restart.
TEST_F (MacroE2e, MacroMadeWithoutMouseJsonIsThereAfterARestart)
{
    ASSERT_TRUE (StartOnMacroPage()) << Diagnosis();
    ASSERT_EQ (::unlink ((session.DataFolder() + "/mouse.json").c_str()), 0);

    Click (kNewMacroButton);
    ASSERT_TRUE (qztest::WaitUntil ([&] { return IsBlack (Pixel (kEditorTitleBar)); }, kStepMs, 50));
    ASSERT_TRUE (qztest::WaitUntil (
        [&]
        {
            Click (kCommandTab);
            Click (kCopyChoice);
            return qztest::WaitUntil ([&] { return IsAccentBlue (Pixel (kCopyRadioDot)); }, 1000, 50);
        },
        kStepMs, 0));
    Click (kOkButton);
    ASSERT_TRUE (
        qztest::WaitUntil ([&] { return MacrosIn (session.ReadDataFile ("mouse.json")).size() == 1; }, kStepMs, 50))
        << Diagnosis();
    const auto root = juce::JSON::parse (juce::String::fromUTF8 (session.ReadDataFile ("mouse.json").c_str()));
    EXPECT_TRUE (root["Mouse"].isObject()) << "a whole document, from the defaults";
    EXPECT_GT (root["Functions"].size(), 0);

    ASSERT_TRUE (RestartProgramAndMouse()) << Diagnosis();
    const auto macros = MacrosIn (session.ReadDataFile ("mouse.json"));
    ASSERT_EQ (macros.size(), 1);
    EXPECT_EQ ((int) macros[0]["PredefinedMacroID"], 25);
    EXPECT_FALSE (IsBlack (Pixel (Centre (kFirstRow)))) << "the row is shown";
    EXPECT_TRUE (Screenshot ("macro_e2e_made_without_mouse_json.png"));
}

// With the editor open, a person's other window moved over part of it and away again: the program
// paints the uncovered area again at once. While a text editor exists (the editor's name field),
// the program asks the X server for the pointer's place ten times a second; a reply waited for
// reads the events that came before it into Xlib's queue, where the connection's descriptor no
// longer shows them, and an expose read so once waited for the next X event (the window's late
// frame, up to 3 s later, or none at all). Left to chance, the expose came during that wait in
// about one uncovering of 150; here the server holds the program's ask back until the expose is
// on its way, every time, once nothing else (the window's frames, its image) is left to wake it.
TEST_F (MacroE2e, AnAreaUncoveredWhileTheEditorIsOpenIsPaintedAtOnce)
{
    constexpr int kCoveredMs = 40, kLimitMs = 6000;
    constexpr double kBoundMs = 1000; // the fault waits for the next X event; room for a loaded 2-core machine
    ASSERT_TRUE (StartOnMacroPage()) << Diagnosis();
    ASSERT_TRUE (RestPointer());
    const auto programPid = session.ProgramPid (*program);
    auto cover = CoverOver (kCoveredPart);
    ASSERT_TRUE (cover->IsOpen());

    Click (kNewMacroButton);
    ASSERT_TRUE (qztest::WaitUntil ([&] { return IsBlack (Pixel (kEditorTitleBar)); }, kStepMs, 50))
        << "the editor opens";
    driver.Move (kPointerOverEditor.x, kPointerOverEditor.y);
    driver.Pause (50);
    ASSERT_EQ (cover->PixelsLeft(), 0) << "the program paints the cover's colour itself";
    EXPECT_LE (cover->CoverAndTimeRepaint (kCoveredMs, kLimitMs), kBoundMs) << "a plain uncovering";
    EXPECT_TRUE (Screenshot ("macro_e2e_editor_uncovered.png"));

    // Idle: the window's frames have stopped and its image is dropped (3 s after its last paint).
    ASSERT_TRUE (qztest::WaitUntil ([&] { return qztest::SharedMemorySegments (programPid) == 0; }, 2 * kStepMs, 20))
        << "the window's image was never dropped";
    bool lateShown = false;
    const auto waited = cover->UncoverHeldAndTimeRepaint (
        [&] { return qztest::ThreadAwaitsOneDescriptor (qztest::ProcFolder (programPid)); }, kStepMs, kLimitMs,
        [&] (double waitedMs)
        {
            if (waitedMs > kBoundMs && !lateShown)
                lateShown = Screenshot ("macro_e2e_uncovered_late.png");
        });
    ASSERT_GE (waited, 0) << "the program's message thread never waited for a reply the server held back";
    EXPECT_LE (waited, kBoundMs);
}

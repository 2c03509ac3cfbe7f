// Choosing the ring and wheel colours in the picker's call-out box.
#include "LightingPageFixture.h"

#include "FullDisk.h"
#include "MessagePump.h"
#include "SaveFailures.h"
#include <Controls/ColorPickerCallOut.h>

#include <Common/Mouse/SignalHub.h>

#include <cstdio>
#include <optional>
#include <unistd.h>

using namespace lightingtest;
using namespace zov::sarvik;

namespace
{
// Fixture for the picker's call-out box: it opens the lighting page on a simulated cable mouse and
// replaces the panel's showPicker hook, so each test can reach the picker and the box's exit code.
class ColourPicking : public LightingPageTest
{
protected:
    // The order matters: the page must be started, activated and read from the mouse before the
    // panel's showPicker hook is replaced. Otherwise the panel being hooked would not yet hold the
    // page's lighting.
    void SetUp() override
    {
        LightingPageTest::SetUp();
        // For the whole test the call-out box asks this probe, which always answers false.
        // TearDown puts an empty probe back so later fixtures get the default.
        zov::ColorPickerCallOutBoxCallback::SetForegroundProbe ([] { return false; });
        mouse = StartPage (SimKind::Cable);
        page->activate();
        FinishDeviceWork(); // the page reads the mouse on the device thread
        auto& panel = page->GetSettings();
        // Each opening of a picker passes through here. The picker pointer is recorded, the real
        // call-out box is shown, and a modal callback stores the box's exit code in result. The
        // tests read that code as 1 for OK, 2 for Cancel and 0 for a plain close.
        panel.showPicker = [this] (zov::ColorPicker* p, const juce::Rectangle<int>& area,
                                   juce::Component* parent) -> juce::Component&
        {
            picker = p;
            auto& box = zov::ShowColorPickerCallOut (p, area, parent);
            // The code goes back to -1 for every new box, so a code left from an earlier box in
            // the same test cannot pass as this box's ending.
            result = -1;
            juce::ModalComponentManager::getInstance()->attachCallback (
                &box, juce::ModalCallbackFunction::create ([this] (int r) { result = r; }));
            return box;
        };
    }

    void TearDown() override
    {
        zov::ColorPickerCallOutBoxCallback::SetForegroundProbe ({});
        // Calls posted by the last box, such as its modal callback, are run before the base
        // fixture tears the page down.
        Pump();
        LightingPageTest::TearDown();
    }

    // What the picker and the box posted (its end's callback, the colour's notices) has run, and
    // what the page then sent has reached the mouse.
    static void Pump()
    {
        // A false result means the queue never drained, so the failure names the picker's posted
        // calls rather than a later, unrelated check.
        EXPECT_TRUE (qztest::DispatchMessagesPostedSoFar()) << "the picker's posted calls never ran";
        FinishDeviceWork();
    }

    // Types a colour into the picker, as the user would, and reports the change the picker
    // makes (its wheel reports typed colours only once it has been drawn).
    juce::Colour Try (juce::uint8 r, juce::uint8 g, juce::uint8 b)
    {
        // The three fields are set without notification, so the picker takes the typed values only
        // when ApplyRGBLabels reads them.
        picker->GetField (0).setText (juce::String (r), juce::dontSendNotification);
        picker->GetField (1).setText (juce::String (g), juce::dontSendNotification);
        picker->GetField (2).setText (juce::String (b), juce::dontSendNotification);
        picker->ApplyRGBLabels();
        Pump();
        // The picker's change callback is called by hand with its current colour, as the wheel
        // would call it. That callback makes the page send the tried colour. FinishDeviceWork then
        // waits until the write reaches the mouse, so LastLightingWrite sees it.
        picker->onColorChanged (picker->GetColor());
        FinishDeviceWork();
        // The colour is taken back from the picker rather than rebuilt from r, g and b. Callers
        // therefore compare buttons and written bytes with what the picker holds.
        return picker->GetColor();
    }

    std::shared_ptr<SimMouse> mouse;
    // The tests set this to null before opening a box, so ASSERT_NE proves that showPicker ran for
    // that opening.
    zov::ColorPicker* picker = nullptr;
    // -1 while the box is still open. After the box ends it holds the exit code stored by the
    // modal callback.
    int result = -1;
};

// Ring and Wheel choose which colour button opens the picker. RingSingleColour loads an effect 7
// record whose two colours are equal, and there the ring choice sets both colours.
enum class Variant
{
    Ring,
    RingSingleColour,
    Wheel
};
// The way the box is ended: left open, OK, Cancel, or leaving the modal state with code 0 as a
// close would.
enum class Ending
{
    None,
    Ok,
    Cancel,
    Closed
};
} // namespace

// All twelve pairs of variant and ending run on the same page, one after the other. That is why
// every pass must leave no modal box behind.
TEST_F (ColourPicking, TableOfVariantsAndEndings)
{
    // The Record arguments after speed are colour A and then colour B. Here kB is the ring colour,
    // read from colour B, and kA is the wheel colour, read from colour A.
    const juce::uint32 kB = 0xff00b1ff, kA = 0xffff0000;
    for (auto variant : {Variant::Ring, Variant::RingSingleColour, Variant::Wheel})
        for (auto ending : {Ending::None, Ending::Ok, Ending::Cancel, Ending::Closed})
        {
            SCOPED_TRACE (testing::Message() << "variant " << (int) variant << " ending " << (int) ending);
            const bool single = variant == Variant::RingSingleColour;
            const bool ring = variant != Variant::Wheel;
            auto& panel = page->GetSettings();
            panel.LoadLighting (single ? Record (7, 1, 1, 100, 3, kB, kB) : Record (1, 1, 1, 100, 3, kA, kB));
            // The loaded record matches mouse.json, so Save starts off. The OK case's check that
            // Save became active then shows the change came from OK.
            ASSERT_FALSE (panel.saveButton.IsActive());
            const auto before = panel.GetLighting();

            // Clearing the written log means LastLightingWrite and the later write count cover
            // only this pass.
            mouse->ClearWritten();
            picker = nullptr;
            (ring ? panel.PickRingColour() : panel.PickWheelColour());
            ASSERT_NE (picker, nullptr);
            EXPECT_EQ (picker->GetColor().getARGB(), ring ? kB : kA) << "starts on the record's colour";
            // The picker sits in a box whose parent is the page itself.
            EXPECT_EQ (picker->getParentComponent()->getParentComponent(), page.get()) << "a box in the page";

            const auto c = Try (0x12, 0x34, 0x56);
            auto& button = panel.colourButtons[ring ? 0 : 1];
            EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), c);
            EXPECT_EQ (button.findColour (juce::ComboBox::outlineColourId), c);
            // The lighting write is 15 bytes. Bytes 7 and 9 carry the red and blue of colour B,
            // and bytes 4 and 6 carry those of colour A. For example, if the picker holds
            // 0xff123456 on a ring pass, byte 7 is 0x12 and byte 9 is 0x56.
            const auto tried = LastLightingWrite (*mouse);
            ASSERT_EQ (tried.size(), 15u);
            const juce::uint32 wantB = ring ? c.getARGB() : kB;
            // The wheel sets only colour A. The ring sets only colour B, except on the
            // single-colour record, where it sets A as well.
            const juce::uint32 wantA = single ? c.getARGB() : ring ? kA : c.getARGB();
            EXPECT_EQ (tried[7], (uint8_t) (wantB >> 16));
            EXPECT_EQ (tried[9], (uint8_t) wantB);
            EXPECT_EQ (tried[4], (uint8_t) (wantA >> 16));
            EXPECT_EQ (tried[6], (uint8_t) wantA);
            EXPECT_EQ (panel.GetLighting(), before) << "trying leaves the record";

            // Writes are counted before the ending, so endWrites holds only what the ending itself
            // sent.
            const int writesBefore = Count (*mouse, kWrite, kLightingWrite);
            switch (ending)
            {
                case Ending::None:
                    break;
                case Ending::Ok:
                    picker->OnOkClicked();
                    break;
                case Ending::Cancel:
                    picker->OnCancelClicked();
                    break;
                case Ending::Closed:
                    // The box is the only modal component, so index 0 is the box. Leaving with
                    // code 0 gives result 0, which differs from OK (1) and Cancel (2).
                    juce::ModalComponentManager::getInstance()->getModalComponent (0)->exitModalState (0);
                    break;
            }
            // The pump runs the modal callback and the panel's reaction to it before result and
            // the record are checked.
            Pump();
            const int endWrites = Count (*mouse, kWrite, kLightingWrite) - writesBefore;
            const auto now = panel.GetLighting();
            switch (ending)
            {
                case Ending::None:
                    EXPECT_EQ (result, -1);
                    EXPECT_FALSE (panel.saveButton.IsActive());
                    // The box left open is closed here with code 2, the Cancel code, so that the
                    // next pass starts with no modal component.
                    juce::ModalComponentManager::getInstance()->getModalComponent (0)->exitModalState (2);
                    Pump();
                    break;
                case Ending::Ok:
                    EXPECT_EQ (result, 1);
                    // The tried colour is already on the mouse, so OK only takes it into the
                    // record. The record now differs from mouse.json, which turns Save on.
                    EXPECT_EQ (endWrites, 0) << "OK sends nothing more";
                    EXPECT_EQ (now.colourB, ring ? c.getARGB() : kB);
                    EXPECT_EQ (now.colourA, single ? c.getARGB() : ring ? kA : c.getARGB());
                    EXPECT_TRUE (panel.saveButton.IsActive());
                    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), c);
                    break;
                case Ending::Cancel:
                case Ending::Closed:
                    // Cancel and a plain close both send the record's colours back once. Byte 7 is
                    // then the red of kB, which is 0x00.
                    EXPECT_EQ (result, ending == Ending::Cancel ? 2 : 0);
                    EXPECT_EQ (endWrites, 1) << "the record's colours once";
                    EXPECT_EQ (now, before);
                    EXPECT_FALSE (panel.saveButton.IsActive());
                    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId).getARGB(), ring ? kB : kA);
                    EXPECT_EQ (LastLightingWrite (*mouse)[7], (uint8_t) (kB >> 16));
                    break;
            }
            // No modal component may remain, or the next pass's index-0 lookup and its picker
            // would find this box.
            EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        }
}

// Colour B is 0xff0000ff, so its blue byte (byte 9) is 0xff. None of the three tries sets blue to
// 0xff, so that byte can only come from the record.
TEST_F (ColourPicking, CancelAfterSeveralTriesSendsTheRecordOnce)
{
    auto& panel = page->GetSettings();
    panel.LoadLighting (Record (5, 1, 1, 100, 3, 0xff00ff00, 0xff0000ff));
    panel.PickRingColour();
    ASSERT_NE (picker, nullptr);
    Try (200, 10, 10);
    Try (10, 200, 10);
    Try (10, 10, 90);
    // The log is cleared after the tries, so the count that follows covers only what Cancel sent.
    mouse->ClearWritten();
    picker->OnCancelClicked();
    Pump();
    EXPECT_EQ (result, 2);
    EXPECT_EQ (Count (*mouse, kWrite, kLightingWrite), 1);
    EXPECT_EQ (LastLightingWrite (*mouse)[9], 0xff);
}

// The wheel picker stays open while the mouse reports new lighting. OK must then apply the tried
// colour to the reloaded record, not to the record that was loaded when the box opened.
TEST_F (ColourPicking, AReloadWhileThePickerIsOpenIsWhatOkChanges)
{
    auto& panel = page->GetSettings();
    panel.LoadLighting (Record (1, 1, 1, 100, 3, 0xffff0000, 0xff00b1ff));
    panel.PickWheelColour();
    ASSERT_NE (picker, nullptr);
    const auto c = Try (0x40, 0x80, 0xc0);
    // The mouse's lighting changes on the mouse itself, and its notice arrives while the box is open.
    SetMouseLighting (*mouse, 1, 0, true, 0xff101010, 0xff202020);
    // The notice is posted to the message thread, the same way it arrives from the mouse, so it
    // runs inside the next pump while the box is still modal.
    juce::MessageManager::callAsync ([]
                                     { zov::SignalHub::GetInstance().EmitMouseInfo (zov::LightingEffectChanged, {}); });
    Pump();
    FinishDeviceWork(); // the page reads the mouse on the device thread
    // The reload replaced the record, so colour B is now the mouse's 0xff202020.
    EXPECT_EQ (panel.GetLighting().colourB, 0xff202020u);
    picker->OnOkClicked();
    Pump();
    // OK sets only colour A, the wheel colour, to the tried colour. Colour B keeps the reloaded
    // value and not the original 0xff00b1ff.
    EXPECT_EQ (panel.GetLighting().colourA, c.getARGB());
    EXPECT_EQ (panel.GetLighting().colourB, 0xff202020u) << "the new record's ring colour";
}

// OK keeps the favourites in mouse.json; when they cannot be kept the user is told and the grid
// shows what the file holds, the next time as well.
TEST_F (ColourPicking, FavouritesThatCannotBeSavedAreToldAndNotShown)
{
    // The full disk is a small tmpfs over the data folder, in a mount namespace of the test's own.
    std::string noNamespace;
    // When the call reports RanThere, this body has nothing left to do and returns. When it
    // reports Unavailable, the reason is left in noNamespace, and only the full-disk row is
    // skipped.
    const auto where = qztest::OwnMountNamespace (noNamespace);
    if (where == qztest::MountNamespace::RanThere)
        return;
    const auto file = MouseJsonFile();
    const auto folder = file.getParentDirectory();
    const auto shipped = ShippedDefaultMouseJson().loadFileAsString();
    std::optional<qztest::FullDisk> disk;
    // The exact text the panel must pass to told when the favourites cannot be written.
    const auto notSaved = "The favorite colors were not saved: the settings file cannot be written.";
    // In each row, breakIt runs after a favourite is added and before OK, and mendIt runs after
    // the pump. A row without them reaches OK with mouse.json as its contents leave it.
    const struct
    {
        const char* name;
        juce::String contents; // of mouse.json before the picker opens
        std::function<void()> breakIt, mendIt;
        bool saved;
    } rows[] = {
        {"read-only folder", shipped, [&] { folder.setReadOnly (true); }, [&] { folder.setReadOnly (false); }, false},
        {"a folder in the file's place", shipped,
         [&]
         {
             file.deleteFile();
             file.getChildFile ("inside").create(); // an empty one would be replaced
         },
         [&]
         {
             // The folder is no longer empty, so it has to be removed recursively before the file
             // can be written back.
             file.deleteRecursively();
             file.replaceWithText (shipped);
         },
         false},
        {"full disk", shipped,
         [&]
         {
             disk.emplace (folder.getFullPathName().toStdString());
             ASSERT_TRUE (disk->Ok()) << disk->Why();
             disk->Fill();
         },
         [&] { disk->Free(); }, false},
        // Kept aside; a fresh document from the last good one holds the colours.
        {"a list in place of the document", "[1, 2]", {}, {}, true},
        {"a document whose \"Mouse\" is no object", R"({"Language": 1, "Mouse": 5})", {}, {}, false},
    };
    auto& panel = page->GetSettings();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The effective user id is compared because this row depends on the folder's permissions
        // being enforced.
        if (row.name == std::string ("read-only folder") && ::geteuid() == 0)
            continue; // root writes into read-only folders
        if (row.name == std::string ("full disk") && where == qztest::MountNamespace::Unavailable)
        {
            std::printf ("[  SKIPPED ] full disk: %s\n", noNamespace.c_str());
            continue;
        }
        // Each row starts from its own contents of mouse.json, and stored is read after that. The
        // expected favourites therefore come from that row's file.
        ASSERT_TRUE (file.replaceWithText (row.contents));
        const auto stored = GetMouseJson()->GetFavoriteColors();
        told.clear();

        picker = nullptr;
        panel.PickWheelColour();
        ASSERT_NE (picker, nullptr);
        // Adding one favourite gives OK something to save. The size check confirms that the grid
        // started from the stored list.
        picker->AddFavoriteColor();
        ASSERT_EQ (picker->GetFavorites().size(), stored.size() + 1);
        if (row.breakIt)
            row.breakIt();
        picker->OnOkClicked();
        Pump();
        if (row.mendIt)
            row.mendIt();

        const auto onDisk = GetMouseJson()->GetFavoriteColors();
        if (row.saved)
        {
            EXPECT_TRUE (told.empty());
            EXPECT_EQ (onDisk.size(), stored.size() + 1);
        }
        else
        {
            // When saving fails, exactly one message is told and the file's favourites stay as
            // they were.
            EXPECT_EQ (told, std::vector<std::string> ({notSaved}));
            EXPECT_EQ (onDisk, stored) << "the file keeps what it held";
        }
        // Opened again, the grid shows the file.
        picker = nullptr;
        panel.PickWheelColour();
        ASSERT_NE (picker, nullptr);
        std::vector<uint32_t> shown;
        for (auto c : picker->GetFavorites())
            shown.push_back (c.getARGB());
        EXPECT_EQ (shown, onDisk);
        picker->OnCancelClicked();
        Pump();
        // Resetting the optional releases the full disk after its row. The .bad files are then
        // removed so that no row sees another row's leftovers.
        disk.reset();
        for (const auto& bad : folder.findChildFiles (juce::File::findFiles, false, "*.bad"))
            bad.deleteFile();
    }
}

// A favourite picked with the favourites left as they are, while mouse.json cannot be written:
// nothing is to be saved, so nothing is told, and the page takes the colour.
TEST_F (ColourPicking, AFavouritePickedOnAnUnwritableFileIsTakenWithoutABox)
{
    std::string noNamespace;
    const auto where = qztest::OwnMountNamespace (noNamespace);
    if (where == qztest::MountNamespace::RanThere)
        return;
    const juce::uint32 favourite = 0xff445566;
    auto* json = GetMouseJson(); // each call reads the file again
    json->SetFavoriteColors ({0xff112233, favourite});
    ASSERT_TRUE (json->Save());
    auto& panel = page->GetSettings();
    // Each save failure breaks mouse.json only after the picker is open, and mends it after OK has
    // been handled.
    for (const auto& f : qztest::SaveFailuresOf ([&] { return MouseJsonFile(); }))
    {
        SCOPED_TRACE (f.name);
        if (f.SkippedIn (where, noNamespace))
            continue;
        told.clear();
        picker = nullptr;
        panel.PickWheelColour();
        ASSERT_NE (picker, nullptr);
        f.Break();
        // Choosing an existing favourite leaves the list unchanged, so there is nothing to write,
        // and the broken file must cause no message.
        picker->OnGridItemSelected (juce::Colour (favourite));
        picker->OnOkClicked();
        Pump();
        f.Mend();
        EXPECT_EQ (told, std::vector<std::string>{});
        EXPECT_EQ (panel.GetLighting().colourA, favourite);
        // The file still holds the two favourites saved before the loop, in the same order.
        EXPECT_EQ (GetMouseJson()->GetFavoriteColors(), (std::vector<uint32_t>{0xff112233, favourite}));
    }
}

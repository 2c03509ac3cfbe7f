// Pictures of the macro list and the editor in the three interface languages, written to
// build/tests/macro_*.png for a person to look at.
#include "BuildFolders.h"
#include "MacroTestSupport.h"

#include <Common/Mouse/MouseDataCache.h>
#include <Macro/MacroListBox_Mouse.h>

using namespace macrotest;
using zov::MacroEditComponent_Mouse;
using Tab = MacroEditComponent_Mouse::Tab;

namespace
{
// Pairs a translation file under data/tr with the suffix that goes into the picture names.
struct Language
{
    const char* file;
    const char* suffix;
};
const Language kLanguages[] = {{"en.txt", "en"}, {"zh-cn.txt", "zh-cn"}, {"ru.txt", "ru"}};

// ASSERT_TRUE returns only from this helper, so a missing file leaves the previous mappings in
// place and the test goes on; the message adds kMissingSuiteData.
void UseLanguage (const Language& language)
{
    const auto tr = juce::File (juce::SystemStats::getEnvironmentVariable ("QZ_SOURCE_DIR", "."))
                        .getChildFile ("data/tr")
                        .getChildFile (language.file);
    ASSERT_TRUE (tr.existsAsFile()) << tr.getFullPathName() << " is missing\n" << kMissingSuiteData;
    // The new LocalisedStrings object is handed over to JUCE, which owns it from here on.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (tr, false));
}

// Snapshots the whole component with its children at scale 1.
void Save (juce::Component& c, const juce::String& name)
{
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    const auto out = juce::File (qztest::OutputFolder ("tests")).getChildFile ("macro_" + name + ".png");
    // The old file is deleted first because FileOutputStream appends to an existing file.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    ASSERT_TRUE (stream.openedOk()) << out.getFullPathName() << " cannot be written\n" << kMissingSuiteData;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
}

// Fifteen records: the twelve numbered ones, then two predefined functions numbered 13 and 14, and
// a three-key keystroke numbered 15, which gives the 15 rows the list expects.
std::vector<MacroSet> Library()
{
    auto records = Numbered (12);
    // A name with a line break is shown on one line; the longest names the field takes.
    records[9].Name = "Two\nlines";
    records[10].Name = juce::String::fromUTF8 (
        "\xd0\x9c\xd0\xb0\xd0\xba\xd1\x80\xd0\xbe\xd1\x81 15 \xd0\xb8\xd1\x82\xd0\xbe\xd0\xb3"); // 14 characters
    records[11].Name = juce::String::fromUTF8 (
        "\xe5\xae\x8f 15 "
        "\xe5\xa4\x8d\xe5\x88\xb6\xe7\xb2\x98\xe8\xb4\xb4\xe6\x92\xa4\xe9\x94\x80\xe9\x87\x8d\xe5\x81\x9a");
    records.push_back (Predefined (25, "p-25", 13));
    records.push_back (Predefined (9, "p-9", 14));
    // Keystroke makes the three key-downs in order and then the key-ups in reverse.
    records.push_back (Keystroke ("Ctrl+Shift+A", "k", 15, {0xA2, 0xA0, 0x41}));
    return records;
}

// The editor over the lower part of a dark page, as on the macro page.
struct EditorShot
{
    // The page is sized first, then the editor is placed 20 px in from the top left.
    explicit EditorShot (const MacroSet& record)
        : editor (TRANS ("Edit Macro"), record, {})
    {
        page.setSize (646, 850);
        page.addAndMakeVisible (editor);
        editor.setTopLeftPosition (20, 20);
    }
    HostPage page;
    MacroEditComponent_Mouse editor;
};
} // namespace

TEST (MacroScreenshots, ListAndEditorInThreeLanguages)
{
    for (const auto& language : kLanguages)
    {
        UseLanguage (language);
        const juce::String suffix (language.suffix);

        // The library is written afresh for each language before the list is built, and that list
        // is expected to show all 15 records as rows.
        WriteMacros (Library());
        {
            HostPage page;
            page.setSize (1756, 324);
            zov::MacroListBox_Mouse list;
            page.addAndMakeVisible (list);
            list.setTopLeftPosition (20, 20);
            EXPECT_EQ (list.GetRows().size(), 15u);
            Save (page, "list_" + suffix);
        }

        // The same eight-event sequence serves both the fixed-delay shot and the connection-type
        // shot.
        const auto sequence = Sequence (
            "Seq", "s", 1, {{1, 0x41}, {2, 0x41}, {0, 220}, {1, 0x42}, {2, 0x42}, {0, 60000}, {1, 0xA2}, {2, 0xA2}});
        {
            EditorShot shot (Keystroke ("Macro 1", "k", 1, {0xA2, 0xA0, 0x41}));
            Save (shot.page, "editor_key_single_" + suffix);
        }
        {
            EditorShot shot (sequence);
            // With a synchronous notification, the editor reacts to the check before the snapshot
            // is taken.
            shot.editor.GetPage1().GetFixedDelayCheck().setToggleState (true, juce::sendNotificationSync);
            Save (shot.page, "editor_key_multiple_" + suffix);
        }
        {
            EditorShot shot (Predefined (4, "p"));
            // The editor picks its opening tab from the predefined id, and this expectation pins
            // the tab the picture must show.
            EXPECT_EQ (shot.editor.GetActiveTab(), Tab::SystemTab);
            Save (shot.page, "editor_system_" + suffix);
        }
        {
            EditorShot shot (Predefined (28, "p"));
            EXPECT_EQ (shot.editor.GetActiveTab(), Tab::CommandTab);
            Save (shot.page, "editor_command_" + suffix);
        }
        {
            // The cached mouse info is changed only for this shot; it is set back to an empty info
            // afterwards, so the following languages are not affected.
            zov::SarvikMouseInfo bluetooth;
            bluetooth.connectionType = 2;
            bluetooth.devicePath = "/dev/hidraw7";
            zov::MouseDataCache::GetInstance()->SetMouseInfo (bluetooth);
            EditorShot shot (sequence);
            Save (shot.page, "editor_key_bluetooth_" + suffix);
            zov::MouseDataCache::GetInstance()->SetMouseInfo ({});
        }
    }
    // Clears the mappings so that later tests in the same process run untranslated.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

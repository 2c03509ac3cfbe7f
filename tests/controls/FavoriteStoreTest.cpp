/*
 * Checks that MouseJsonFavoriteColorStore reads and writes favourite colours through a MouseJson
 * it gets from a callback, keeping the file's other keys. It also checks that a callback returning
 * null gives no colours and refuses to save.
 */
#include "TempDir.h"
#include <Controls/MouseJsonFavoriteColorStore.h>

#include <gtest/gtest.h>

// The picker's favourites survive in mouse.json beside everything else the user set up.
TEST (MouseJsonFavoriteColorStore, SavesIntoTheDocumentAndKeepsOtherKeys)
{
    qztest::TempDir dir;
    const auto path = dir.file ("mouse.json");
    ASSERT_TRUE (
        qztest::WriteTextFile (path, R"({"Language": 2, "Macros": [], "Mouse": {"FavoriteColors": ["FF112233"]}})"));

    zov::sarvik::MouseJson json{juce::File (path), "favourite-store-test"};
    // The callback reloads the document each time it runs, so each call sees the file as it is on
    // disk.
    zov::MouseJsonFavoriteColorStore store (
        [&json]
        {
            json.Reload();
            return &json;
        });

    const auto before = store.LoadFavoriteColors();
    ASSERT_EQ (before.size(), 1u);
    EXPECT_EQ (before[0], 0xFF112233u);

    EXPECT_TRUE (store.SaveFavoriteColors ({0xFF00B1FFu, 0xFFFF8040u}));

    // A fresh MouseJson reads the file back, showing the save reached disk and left Language at 2.
    zov::sarvik::MouseJson reread{juce::File (path), "favourite-store-test"};
    EXPECT_EQ (reread.GetFavoriteColors(), (std::vector<uint32_t>{0xFF00B1FFu, 0xFFFF8040u}));
    EXPECT_EQ (reread.GetLanguage(), 2);
}

TEST (MouseJsonFavoriteColorStore, NoStoreMeansNoColoursNoCrashAndNoSave)
{
    zov::MouseJsonFavoriteColorStore store ([] { return static_cast<zov::sarvik::MouseJson*> (nullptr); });
    EXPECT_TRUE (store.LoadFavoriteColors().empty());
    EXPECT_FALSE (store.SaveFavoriteColors ({0xFF000000u}));
}

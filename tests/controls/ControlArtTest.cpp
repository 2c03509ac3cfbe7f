/*
 * Checks the control pictures drawn in code. Each PictureId has a fixed size, a distinct name and
 * an image of exactly that size. Chosen pixels carry exact colours or transparency, and the colour
 * wheel redraws identically with known hues at known spots. ControlPictures hands out one shared
 * image through juce::ImageCache and draws it again after the cache drops it. The art functions
 * are called directly, with no component or window.
 */
#include <Controls/ControlArt.h>
#include <Controls/ControlPictures.h>

#include <gtest/gtest.h>

#include <set>

using zov::PictureId;
namespace art = zov::ControlArt;

namespace
{
// juce::Colour keeps hue in the range 0 to 1, so scaling by 360 lets the wheel anchors be written
// in degrees: a hue of 0.5 becomes 180.
float hueDegrees (juce::Colour c)
{
    return c.getHue() * 360.0f;
}
} // namespace

TEST (ControlArt, EveryPictureHasItsSizeAndAName)
{
    struct Row
    {
        PictureId id;
        int w, h;
    };
    // Sizes are in pixels, width first; the picture's name is streamed with any failure so the
    // failing row can be told apart.
    const Row table[] = {{art::ButtonCap (zov::ButtonFill::PrimaryNormal), 24, 36},
                         {art::ButtonBody (zov::ButtonFill::Inactive), 130, 36},
                         {PictureId::AlertTop, 654, 674},
                         {PictureId::AlertCorner, 36, 36},
                         {PictureId::AlertBottom, 618, 36},
                         {PictureId::Glow0, 346, 40},
                         {PictureId::Glow1, 318, 41},
                         {PictureId::Glow2, 346, 40},
                         {PictureId::RadioDisabled, 24, 24},
                         {PictureId::CheckTicked, 22, 22},
                         {PictureId::DpiThumb, 24, 24},
                         {PictureId::BatteryLeft, 20, 18},
                         {PictureId::BatteryMiddle, 520, 18},
                         {PictureId::ColourWheel, 150, 150},
                         {PictureId::AddIcon, 24, 24},
                         {PictureId::SwitchOn, 54, 24},
                         {PictureId::SwitchOff, 54, 24}};
    for (const auto& row : table)
        EXPECT_EQ (art::GetPictureSize (row.id), juce::Rectangle<int> (row.w, row.h)) << art::GetPictureName (row.id);

    std::set<juce::String> names;
    const int count = static_cast<int> (PictureId::Count);
    // Pins the number of pictures. The loop below walks every id from 0 up to this count, so an
    // added picture also shows up here.
    EXPECT_EQ (count, 34);
    for (int i = 0; i < count; ++i)
    {
        const auto id = static_cast<PictureId> (i);
        const auto image = art::DrawPicture (id);
        ASSERT_TRUE (image.isValid()) << i;
        EXPECT_EQ (image.getBounds(), art::GetPictureSize (id)) << art::GetPictureName (id);
        names.insert (art::GetPictureName (id));
    }
    // A set keeps only distinct names, so its size equals the count only when no two pictures
    // share a name.
    EXPECT_EQ ((int) names.size(), count);
}

TEST (ControlArt, KeyPixels)
{
    // The seven fills are cast from 0 to 6. Each cap's top middle and each body's centre must
    // match that fill's colour exactly.
    for (int f = 0; f < 7; ++f)
    {
        const auto fill = static_cast<zov::ButtonFill> (f);
        const auto cap = art::DrawPicture (art::ButtonCap (fill));
        EXPECT_EQ (cap.getPixelAt (12, 2).getARGB(), art::GetButtonFill (fill).fill);
        EXPECT_EQ (cap.getPixelAt (1, 34).getAlpha(), 0); // the cut corner
        EXPECT_EQ (art::DrawPicture (art::ButtonBody (fill)).getPixelAt (65, 18).getARGB(),
                   art::GetButtonFill (fill).fill);
    }

    const auto ring = art::DrawPicture (PictureId::RadioUnselected);
    // The ring is opaque on its top edge at (12,1) and clear at the centre (12,12), so it is drawn
    // hollow.
    EXPECT_GT (ring.getPixelAt (12, 1).getAlpha(), 200);
    EXPECT_EQ (ring.getPixelAt (12, 12).getAlpha(), 0);
    EXPECT_EQ (art::DrawPicture (PictureId::RadioSelected).getPixelAt (12, 12).getARGB(), 0xFF00B1FFu);
    const auto grey = art::DrawPicture (PictureId::RadioDisabled).getPixelAt (12, 1);
    EXPECT_NEAR (grey.getRed(), 0x48, 2);
    EXPECT_NEAR (grey.getBlue(), 0x48, 2);
    EXPECT_EQ (art::DrawPicture (PictureId::CheckEmpty).getPixelAt (11, 11).getAlpha(), 0);
    EXPECT_EQ (art::DrawPicture (PictureId::CheckTicked).getPixelAt (2, 2).getARGB(), 0xFF00B1FFu);
    EXPECT_EQ (art::DrawPicture (PictureId::DpiThumb).getPixelAt (12, 12).getARGB(), 0xFF00B1FFu);

    const auto corner = art::DrawPicture (PictureId::AlertCorner);
    // The corner's bottom-left pixel is clear, while (20,10) and (20,35) hold two exact colours,
    // the second on the bottom row.
    EXPECT_EQ (corner.getPixelAt (0, 35).getAlpha(), 0);
    EXPECT_EQ (corner.getPixelAt (20, 10).getARGB(), 0xFF161616u);
    EXPECT_EQ (corner.getPixelAt (20, 35).getARGB(), 0xFF003345u);
}

TEST (ControlArt, WheelIsComputedAndRepeatable)
{
    const auto wheel = art::DrawPicture (PictureId::ColourWheel);
    const auto again = art::DrawPicture (PictureId::ColourWheel);
    // Two separate draws must agree on all 22,500 pixels, so the wheel depends on nothing that
    // changes between calls.
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 150; ++x)
            ASSERT_EQ (wheel.getPixelAt (x, y).getARGB(), again.getPixelAt (x, y).getARGB());

    // The corner lies outside the disc and stays clear, a point near the top edge is fully opaque,
    // and the centre is almost without saturation.
    EXPECT_EQ (wheel.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (wheel.getPixelAt (75, 2).getAlpha(), 255);
    EXPECT_LT (wheel.getPixelAt (75, 75).getSaturation(), 0.05f);

    struct Anchor
    {
        int x, y;
        float hue;
    };
    const Anchor anchors[] = {{75, 145, 0.0f}, {145, 75, 47.0f}, {75, 5, 136.0f}, {5, 75, 235.0f}, {26, 124, 300.0f}};
    for (const auto& a : anchors)
    {
        const auto c = wheel.getPixelAt (a.x, a.y);
        // Hue distance wraps at 360. A pixel at 359 degrees checked against 0 first gives 359,
        // then min(359, 1) leaves 1, inside the 3-degree tolerance.
        float diff = std::abs (hueDegrees (c) - a.hue);
        diff = juce::jmin (diff, 360.0f - diff);
        EXPECT_LT (diff, 3.0f) << a.x << "," << a.y;
        EXPECT_GT (c.getSaturation(), 0.85f);
        EXPECT_EQ (c.getBrightness(), 1.0f);
    }
}

TEST (ControlPictures, SharedThroughTheImageCacheAndRedrawnAfterPurge)
{
    auto first = zov::ControlPictures::Get (PictureId::AlertBottom);
    auto second = zov::ControlPictures::Get (PictureId::AlertBottom);
    EXPECT_EQ (first.getPixelData(), second.getPixelData());
    EXPECT_EQ (
        juce::ImageCache::getFromHashCode (zov::ControlPictures::GetCacheKey (PictureId::AlertBottom)).getPixelData(),
        first.getPixelData());

    // With a zero timeout, releaseUnusedImages drops an entry as soon as no Image refers to it,
    // which is why both handles are emptied first.
    juce::ImageCache::setCacheTimeout (0);
    first = {};
    second = {};
    juce::ImageCache::releaseUnusedImages();
    EXPECT_FALSE (
        juce::ImageCache::getFromHashCode (zov::ControlPictures::GetCacheKey (PictureId::AlertBottom)).isValid());
    // Get after the purge draws the picture again; the sampled pixel on its bottom row shows that
    // a full image comes back.
    EXPECT_EQ (zov::ControlPictures::Get (PictureId::AlertBottom).getPixelAt (300, 35).getARGB(), 0xFF003345u);
    // Sets a non-zero timeout again so later tests keep their cached images.
    juce::ImageCache::setCacheTimeout (5000);
}

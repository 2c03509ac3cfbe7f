// Reaches into a preview's parts and animation state, and helpers to read part images.
#pragma once

#include <Lighting/PreviewMouseComponent.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace lightingtest
{
// What an unlit part of a preview shows.
inline const juce::Colour kUnlit{zov::sarvik::PreviewMouseComponent::kUnlitColour};

// Any preview class with its protected state made readable.
template <typename Preview>
class Probe : public Preview
{
public:
    using Preview::Preview;

    const juce::Image& LeftImage() const { return this->leftSide.image; }
    const juce::Image& RightImage() const { return this->rightSide.image; }
    const juce::Image& WheelImage() const { return this->wheel.image; }
    juce::Colour LeftColour() const { return this->leftSide.colour; }
    juce::Colour RightColour() const { return this->rightSide.colour; }
    juce::Colour WheelColour() const { return this->wheel.colour; }
    const juce::FillType& LeftFill() const { return this->leftSide.outline.getFill(); }
    const juce::FillType& RightFill() const { return this->rightSide.outline.getFill(); }
    void SetColours (juce::Colour sides) { this->SetSideColours (sides); }
    juce::RectangleList<int> Repaint() { return this->RepaintParts(); }
    // Makes the next render draw every part again, as if nothing had been drawn yet.
    void Forget()
    {
        for (auto* part : {&this->leftSide, &this->rightSide, &this->wheel})
            part->rendered.reset();
    }
    juce::Rectangle<int> LeftBounds() const { return this->leftSide.bounds; }
    juce::Rectangle<int> RightBounds() const { return this->rightSide.bounds; }
    juce::Rectangle<int> WheelBounds() const { return this->wheel.bounds; }
    const juce::RectangleList<int>& LeftArea() const { return this->leftSide.paintArea; }
    const juce::RectangleList<int>& RightArea() const { return this->rightSide.paintArea; }
    const juce::RectangleList<int>& WheelArea() const { return this->wheel.paintArea; }
};

// Every fully opaque pixel of an image; none means the part was not drawn or is see-through.
inline std::vector<juce::Colour> OpaquePixels (const juce::Image& image)
{
    std::vector<juce::Colour> pixels;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() == 255)
                pixels.push_back (image.getPixelAt (x, y));
    return pixels;
}

inline bool IsTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

// The part is drawn and every fully covered pixel has exactly this colour.
inline ::testing::AssertionResult FilledWith (const juce::Image& image, juce::Colour colour)
{
    const auto pixels = OpaquePixels (image);
    if (pixels.size() < 50)
        return ::testing::AssertionFailure() << "only " << pixels.size() << " opaque pixels";
    for (auto p : pixels)
        if (p != colour)
            return ::testing::AssertionFailure()
                   << "pixel " << p.toDisplayString (true) << " instead of " << colour.toDisplayString (true);
    return ::testing::AssertionSuccess();
}

// The most covered pixel's alpha: the opacity a part was drawn with.
inline int PeakAlpha (const juce::Image& image)
{
    int peak = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            peak = juce::jmax (peak, (int) image.getPixelAt (x, y).getAlpha());
    return peak;
}

// A left-button press on a component, for calling its mouseDown directly.
inline juce::MouseEvent PressOn (juce::Component& target)
{
    const juce::Point<float> at (10.0f, 10.0f);
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                             now, at, now, 1, false);
}

// The whole preview as painted (scale 1).
inline juce::Image Frame (juce::Component& preview)
{
    juce::Image frame (juce::Image::ARGB, preview.getWidth(), preview.getHeight(), true);
    juce::Graphics g (frame);
    preview.paintEntireComponent (g, true);
    return frame;
}

inline bool SamePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
            return false;
    return true;
}

// The pixels in which two frames of the same size differ, none when they are the same.
inline std::vector<juce::Point<int>> ChangedPixels (const juce::Image& a, const juce::Image& b)
{
    std::vector<juce::Point<int>> changed;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
            for (int x = 0; x < a.getWidth(); ++x)
                if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                    changed.emplace_back (x, y);
    return changed;
}

// Whether two areas cover the same pixels.
inline bool SameArea (const juce::RectangleList<int>& a, const juce::RectangleList<int>& b)
{
    for (const auto& r : a)
        if (!b.containsRectangle (r))
            return false;
    for (const auto& r : b)
        if (!a.containsRectangle (r))
            return false;
    return true;
}
} // namespace lightingtest

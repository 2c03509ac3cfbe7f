#include "PreviewMouseComponent.h"

#include "LightingArt.h"
#include "PreviewOutlines.h"

#include <limits>
#include <utility>
#include <vector>

namespace zov::sarvik
{
namespace
{
// The most rectangles a part's paint area is made of: each is a request of its own to the X
// server, whose completion comes back as an event.
constexpr int kMaximumBands = 4;

// Per row of the part's image, the columns that the outline touches (empty when none).
std::vector<juce::Range<int>> CoveredColumns (const juce::DrawablePath& outline, juce::Rectangle<int> bounds)
{
    juce::Image mask (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    {
        juce::Graphics g (mask);
        outline.draw (g, 1.0f);
    }
    std::vector<juce::Range<int>> rows ((size_t) bounds.getHeight());
    const juce::Image::BitmapData pixels (mask, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < bounds.getHeight(); ++y)
        for (int x = 0; x < bounds.getWidth(); ++x)
            if (pixels.getPixelColour (x, y).getAlpha() != 0)
                rows[(size_t) y] =
                    rows[(size_t) y].isEmpty() ? juce::Range<int> (x, x + 1) : rows[(size_t) y].getUnionWith (x + 1);
    return rows;
}

// The outline's pixels covered by at most kMaximumBands bands of whole rows, the bands chosen so
// that their area is smallest; in component coordinates, grown by a pixel on every side (the
// window's scaling samples the neighbours of a pixel).
juce::RectangleList<int> PaintArea (const juce::DrawablePath& outline, juce::Rectangle<int> bounds)
{
    const auto rows = CoveredColumns (outline, bounds);
    const int n = (int) rows.size();
    auto grow = [] (juce::Range<int> columns, juce::Range<int> row) {
        return row.isEmpty() ? columns : columns.isEmpty() ? row : columns.getUnionWith (row);
    };
    // cost[k][i]: the least area that covers rows [0, i) with k bands; start[k][i]: the first row
    // of the last of them.
    constexpr long long kNone = std::numeric_limits<long long>::max();
    std::vector<std::vector<long long>> cost (kMaximumBands + 1, std::vector<long long> ((size_t) n + 1, kNone));
    std::vector<std::vector<int>> start (kMaximumBands + 1, std::vector<int> ((size_t) n + 1, 0));
    cost[0][0] = 0;
    for (int k = 1; k <= kMaximumBands; ++k)
        for (int i = 1; i <= n; ++i)
        {
            juce::Range<int> columns; // of rows [j, i)
            for (int j = i - 1; j >= 0; --j)
            {
                columns = grow (columns, rows[(size_t) j]);
                const auto before = cost[(size_t) k - 1][(size_t) j];
                const auto c = before == kNone ? kNone : before + (long long) columns.getLength() * (i - j);
                if (c < cost[(size_t) k][(size_t) i])
                {
                    cost[(size_t) k][(size_t) i] = c;
                    start[(size_t) k][(size_t) i] = j;
                }
            }
        }
    int best = 1;
    for (int k = 1; k <= kMaximumBands; ++k)
        if (cost[(size_t) k][(size_t) n] < cost[(size_t) best][(size_t) n])
            best = k;
    juce::RectangleList<int> area;
    for (int k = best, i = n; k > 0 && i > 0; --k)
    {
        const int j = start[(size_t) k][(size_t) i];
        juce::Range<int> columns;
        for (int y = j; y < i; ++y)
            columns = grow (columns, rows[(size_t) y]);
        if (!columns.isEmpty())
            area.add (juce::Rectangle<int> (columns.getStart(), j, columns.getLength(), i - j)
                          .translated (bounds.getX(), bounds.getY())
                          .expanded (1));
        i = j;
    }
    return area;
}

// A part's outline drawable: the path fitted into the part's bounds.
void InitOutline (juce::DrawablePath& outline, juce::Rectangle<int> bounds, juce::Path path)
{
    outline.setPath (std::move (path));
    if (bounds.getWidth() > 0 && bounds.getHeight() > 0)
        outline.setTransformToFit (bounds.withZeroOrigin().toFloat(), juce::RectanglePlacement::centred);
}

// The paint area of an outline; the same for every preview, worked out once.
juce::RectangleList<int> PaintAreaOf (juce::Path path, juce::Rectangle<int> bounds)
{
    if (bounds.isEmpty())
        return {};
    juce::DrawablePath outline;
    InitOutline (outline, bounds, std::move (path));
    outline.setFill (juce::Colours::white);
    return PaintArea (outline, bounds);
}
} // namespace

PreviewMouseComponent::PreviewMouseComponent()
{
    background = LightingArt::Get (LightingPictureId::MouseTopView);
    leftSide.bounds = {49, 12, 88, 178};
    rightSide.bounds = {194, 12, 90, 177};
    wheel.bounds = {150, 53, 32, 91};
    static const juce::RectangleList<int> paintAreas[] = {
        PaintAreaOf (PreviewOutlines::LeftSide(), leftSide.bounds),
        PaintAreaOf (PreviewOutlines::RightSide(), rightSide.bounds),
        PaintAreaOf (PreviewOutlines::Wheel(), wheel.bounds),
    };
    int index = 0;
    for (auto [part, path] :
         {std::pair (&leftSide, PreviewOutlines::LeftSide()), std::pair (&rightSide, PreviewOutlines::RightSide()),
          std::pair (&wheel, PreviewOutlines::Wheel())})
    {
        part->image = juce::Image (juce::Image::ARGB, part->bounds.getWidth(), part->bounds.getHeight(), true);
        InitOutline (part->outline, part->bounds, path);
        part->paintArea = paintAreas[index++];
    }
    setOpaque (false);
}

PreviewMouseComponent::~PreviewMouseComponent() = default;

void PreviewMouseComponent::RenderMouse (float ringOpacity, float wheelOpacity)
{
    wheel.outline.setFill (wheel.colour);
    RenderPart (wheel, wheelOpacity);
    leftSide.outline.setFill (leftSide.colour);
    RenderPart (leftSide, ringOpacity);
    rightSide.outline.setFill (rightSide.colour);
    RenderPart (rightSide, ringOpacity);
}

void PreviewMouseComponent::RenderPart (OutlinePart& part, float opacity)
{
    if (!part.image.isValid())
        return;
    // The opacity goes into the fill rather than a transparency layer: the same pixels, without
    // a temporary image per part and frame.
    auto fill = part.outline.getFill();
    fill.setOpacity (juce::jlimit (0.0f, 1.0f, opacity));
    part.outline.setFill (fill);
    if (part.rendered == fill)
        return;
    part.image.clear (part.image.getBounds());
    juce::Graphics g (part.image);
    g.setColour (part.colour);
    part.outline.draw (g, 1.0f);
    part.rendered = fill;
    part.changed = true;
}

juce::RectangleList<int> PreviewMouseComponent::RepaintParts()
{
    juce::RectangleList<int> area;
    for (auto* part : {&leftSide, &rightSide, &wheel})
    {
        if (part->changed)
            area.add (part->paintArea);
        part->changed = false;
    }
    if (area.isEmpty())
        return area;
    for (const auto& rectangle : area)
        repaint (rectangle);
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
    return area;
}

juce::Colour PreviewMouseComponent::ScaleColour (const juce::Colour& colour, int brightness)
{
    float h = 0, s = 0, v = 0;
    colour.getHSB (h, s, v);
    v = juce::jmin (1.0f, v * (float) juce::jmax (0, brightness) / 100.0f);
    return juce::Colour (h, s, v, colour.getAlpha());
}

void PreviewMouseComponent::SetStandardColours (const juce::Colour& ringColour, const juce::Colour& wheelColour)
{
    SetSideColours (ringOn ? ScaleColour (ringColour, brightness) : juce::Colour (kUnlitColour));
    wheel.colour = ScaleColour (wheelColour, brightness);
}

void PreviewMouseComponent::SetSideColours (const juce::Colour& colour)
{
    leftSide.colour = colour;
    rightSide.colour = colour;
}

int PreviewMouseComponent::UsableSpeedValue (int speedValue)
{
    return speedValue <= 0 ? kFallbackSpeedValue : juce::jmin (speedValue, kMaximumSpeedValue);
}

int PreviewMouseComponent::FrameInterval (double milliseconds)
{
    return juce::jmax (16, (int) milliseconds);
}

void PreviewMouseComponent::paint (juce::Graphics& g)
{
    g.drawImageAt (background, 0, 0);
    g.drawImageAt (leftSide.image, leftSide.bounds.getX(), leftSide.bounds.getY());
    g.drawImageAt (rightSide.image, rightSide.bounds.getX(), rightSide.bounds.getY());
    g.drawImageAt (wheel.image, wheel.bounds.getX(), wheel.bounds.getY());
    Painted();
}
} // namespace zov::sarvik

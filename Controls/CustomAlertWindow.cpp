/*
 * An alert box built on zov::BoxWindow that paints its own background, title and message through a
 * nested look-and-feel and places its own OK and Cancel buttons. PlanLayout works out every size
 * from the texts and the screen area. LayOut stores that plan in `layout` and resizes; resized
 * places the buttons at the plan's footerTop, and drawAlertBox paints from the same plan through
 * GetLayout. The look-and-feel holds the message text, so SetMessageText changes it there before
 * planning again.
 */
#include "CustomAlertWindow.h"

#include "ControlPictures.h"
#include "ControlSeams.h"

#include <cmath>

namespace zov
{
CustomAlertWindow::MyLookAndFeel::MyLookAndFeel (const juce::String& m, int justification)
    : message (m)
    , messageJustification (justification)
{
}

void CustomAlertWindow::MyLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& window,
                                                     const juce::Rectangle<int>&, juce::TextLayout&)
{
    // Only a CustomAlertWindow gets painted; any other AlertWindow using this look-and-feel draws
    // nothing here.
    auto* box = dynamic_cast<CustomAlertWindow*> (&window);
    if (box == nullptr)
        return;
    const auto& layout = box->GetLayout();
    // The background is composed afresh at the window's current size on each paint.
    g.drawImageAt (ComposeBackground (window.getWidth(), window.getHeight(), layout.titleLineY), 0, 0);
    g.setColour (window.findColour (juce::AlertWindow::textColourId));
    ArrangeTitle (window.getName(), layout).draw (g);
    ArrangeMessage (message, layout, juce::Justification (messageJustification)).draw (g);
}

juce::Array<int>
CustomAlertWindow::MyLookAndFeel::getWidthsForTextButtons (juce::AlertWindow& window,
                                                           const juce::Array<juce::TextButton*>& buttons)
{
    return LookAndFeel_V4::getWidthsForTextButtons (window, buttons);
}

juce::Font CustomAlertWindow::MyLookAndFeel::getAlertWindowTitleFont()
{
    // 34 and 28 are PlanLayout's unscaled heights; the title and message themselves are drawn at
    // the plan's scaled heights.
    return zov::ControlSeams::GetInterfaceFont (34.0f);
}

juce::Font CustomAlertWindow::MyLookAndFeel::getAlertWindowMessageFont()
{
    return zov::ControlSeams::GetInterfaceFont (28.0f);
}

juce::Font CustomAlertWindow::MyLookAndFeel::getAlertWindowFont()
{
    return zov::ControlSeams::GetInterfaceFont (24.0f);
}

// A second button text makes a Question, a first alone makes a Notice, and neither makes a
// Progress box. These texts only decide which buttons appear, because the labels always come from
// TRANS of "Cancel" and "OK"; the third text and the icon are ignored.
CustomAlertWindow::CustomAlertWindow (const juce::String& title, const juce::String& message,
                                      const juce::String& button1Text, const juce::String& button2Text,
                                      const juce::String&, juce::MessageBoxIconType,
                                      juce::Component* associatedComponent, int messageJustification)
    : zov::BoxWindow (title, message,
                      button2Text.isNotEmpty()   ? zov::BoxKind::Question
                      : button1Text.isNotEmpty() ? zov::BoxKind::Notice
                                                 : zov::BoxKind::Progress,
                      associatedComponent)
    , feel (message, messageJustification)
    , cancelButton (TRANS ("Cancel"), false, true)
    , okButton (TRANS ("OK"), true, true)
    , hasCancel (button2Text.isNotEmpty())
    , hasOk (button1Text.isNotEmpty())
{
    // The destructor takes the look-and-feel off only when it is still this one, so the two checks
    // go together.
    if (&getLookAndFeel() != &feel)
        setLookAndFeel (&feel);

    // Keys go to the box, never to a button: Return answers OK, whichever button was clicked last.
    cancelButton.SetTakesKeyboardFocus (false);
    okButton.SetTakesKeyboardFocus (false);
    if (hasCancel)
    {
        // Cancel answers 0 and OK answers 1.
        cancelButton.onClick = [this] { Answer (0); };
        addAndMakeVisible (cancelButton);
    }
    if (hasOk)
    {
        okButton.onClick = [this] { Answer (1); };
        addAndMakeVisible (okButton);
    }

    // The toolkit centred the window at the size it computed itself; centre it again at the
    // size it really has, or it sits off-centre.
    LayOut (500, 52);
    centreAroundComponent (associatedComponent, getWidth(), getHeight());
}

CustomAlertWindow::~CustomAlertWindow()
{
    if (&getLookAndFeel() == &feel)
        setLookAndFeel (nullptr);
    // The buttons are members, so they are destroyed before the base class; taking them out of the
    // child list first keeps the base from holding destroyed children.
    removeChildComponent (&okButton);
    removeChildComponent (&cancelButton);
}

void CustomAlertWindow::SetMessageText (const juce::String& text)
{
    feel.SetMessage (text);
    // The centre is taken before the resize and restored after it, so the box grows or shrinks
    // about its centre while it is shown.
    const auto centre = getBounds().getCentre();
    LayOut (minWidth, below);
    if (isOnDesktop())
        setCentrePosition (centre);
    repaint();
}

void CustomAlertWindow::resized()
{
    // Both widths come from the layout file's "Privacy" section and default to 130.
    const int okWidth = zov::ControlSeams::GetLayoutNumber ("Privacy", "OkayButtonWidth", 130);
    const int cancelWidth = zov::ControlSeams::GetLayoutNumber ("Privacy", "CancelButtonWidth", 130);
    const auto places = LayoutButtons (getWidth(), hasCancel, cancelWidth, hasOk, okWidth, layout.footerTop);
    cancelButton.setBounds (places.cancel);
    okButton.setBounds (places.ok);
}

juce::Rectangle<int> CustomAlertWindow::ScreenArea() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // Uses the display the window is on once it is shown, and the primary display before that.
    const auto* display = isOnDesktop() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();
    // Without a display (no screen to speak of) nothing limits the box.
    return display != nullptr ? display->userArea : juce::Rectangle<int> (0, 0, 8192, 8192);
}

void CustomAlertWindow::LayOut (int atLeastWide, int rowsBelow)
{
    minWidth = atLeastWide;
    below = rowsBelow;
    layout = PlanLayout (getName(), feel.GetMessage(), minWidth, below, ScreenArea());
    // setSize does nothing when the size is unchanged, so resized is called directly to move the
    // buttons to the new footerTop.
    if (getWidth() == layout.width && getHeight() == layout.height)
        resized();
    else
        setSize (layout.width, layout.height);
}

namespace
{
// A text wrapped at `area`'s width and placed in it as `justification` says.
juce::GlyphArrangement ArrangeText (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                                    juce::Justification justification)
{
    juce::GlyphArrangement glyphs;
    const auto trimmed = text.trim();
    // Empty or all-blank text, or a zero width, gives an empty arrangement.
    if (trimmed.isEmpty() || area.getWidth() <= 0)
        return glyphs;
    // The first baseline sits one ascent below the top of the area.
    glyphs.addJustifiedText (font, trimmed, (float) area.getX(), (float) area.getY() + font.getAscent(),
                             (float) area.getWidth(), justification.getOnlyHorizontalFlags());
    // The lines are placed across already; this places the block of them, as a whole.
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                          (float) area.getHeight(), justification);
    return glyphs;
}

// The width a text takes on one line.
int TextWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text.trim(), 0.0f, 0.0f);
    // Includes whitespace in the box and rounds up, so the width is never short by a fraction of a
    // pixel.
    return glyphs.getNumGlyphs() == 0 ? 0 : (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}

// The height a text takes wrapped at `width`.
int TextHeight (const juce::Font& font, const juce::String& text, int width)
{
    // The area is 1 << 20 high, so nothing is clipped, and top-left justification keeps the block
    // from being moved down.
    const auto glyphs = ArrangeText (font, text, {0, 0, width, 1 << 20}, juce::Justification::topLeft);
    return glyphs.getNumGlyphs() == 0 ? 0 : (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getHeight());
}
} // namespace

CustomAlertWindow::Layout CustomAlertWindow::PlanLayout (const juce::String& title, const juce::String& message,
                                                         int atLeastWide, int rowsBelow, juce::Rectangle<int> screen)
{
    // The sizes of the box as it always was: a title band of 58 and a message area of 94.
    constexpr int titleBand = 58, titleMargin = 16, messageMargin = 32, messageArea = 94;
    constexpr int titlePadding = 12, messagePadding = 10;
    // Never narrower than atLeastWide, even on a screen smaller than that.
    const int maxWidth = juce::jmax (atLeastWide, screen.getWidth() - 2 * titleMargin);
    const int maxHeight = screen.getHeight() - 2 * titleMargin;

    Layout plan;
    // Tries scales 1.0, 0.9 … 0.5, taking the title font from 34 down to 17. If none fits, the
    // last plan, at the smallest scale and the widest width, is returned.
    for (float scale = 1.0f; scale >= 0.45f; scale -= 0.1f)
    {
        plan.titleFontHeight = 34.0f * scale;
        plan.messageFontHeight = 28.0f * scale;
        const auto titleFont = ControlSeams::GetInterfaceFont (plan.titleFontHeight);
        const auto messageFont = ControlSeams::GetInterfaceFont (plan.messageFontHeight);
        // A title reads best on one line: the box widens for it first, as far as the screen allows.
        const int titleWidth = TextWidth (titleFont, title) + 2 * titleMargin + 2;
        // Starts at the title's one-line width clamped to [atLeastWide, maxWidth] and widens by 60
        // until the box fits or reaches maxWidth. For example, a 400-pixel title needs 434, which
        // is raised to 500.
        for (int width = juce::jlimit (atLeastWide, maxWidth, titleWidth);; width = juce::jmin (maxWidth, width + 60))
        {
            plan.width = width;
            // The title band is at least 58 high and grows when a long title wraps.
            plan.titleLineY =
                juce::jmax (titleBand, TextHeight (titleFont, title, width - 2 * titleMargin) + titlePadding * 2);
            plan.title = {titleMargin, 0, width - 2 * titleMargin, plan.titleLineY};
            // Up to three lines fill the area as they always did; a longer text gets more room
            // around it, clear of the buttons.
            const int needed = TextHeight (messageFont, message, width - 2 * messageMargin) + messagePadding;
            // A message needing 70 + 10 = 80 keeps the 94 area; one needing 120 + 10 = 130 gets
            // 150.
            const int messageHeight = needed <= messageArea ? messageArea : needed + 2 * messagePadding;
            // Starts 2 pixels below the title line, the height of the divider ComposeBackground
            // draws there.
            plan.message = {messageMargin, plan.titleLineY + 2, width - 2 * messageMargin, messageHeight};
            plan.footerTop = plan.message.getBottom();
            plan.height = plan.footerTop + rowsBelow;
            if (plan.height <= maxHeight || width >= maxWidth)
                break;
        }
        if (plan.height <= maxHeight)
            break;
    }
    return plan;
}

juce::GlyphArrangement CustomAlertWindow::ArrangeTitle (const juce::String& title, const Layout& layout)
{
    return ArrangeText (ControlSeams::GetInterfaceFont (layout.titleFontHeight), title, layout.title,
                        juce::Justification::centredLeft);
}

juce::GlyphArrangement CustomAlertWindow::ArrangeMessage (const juce::String& message, const Layout& layout,
                                                          juce::Justification justification)
{
    return ArrangeText (ControlSeams::GetInterfaceFont (layout.messageFontHeight), message, layout.message,
                        justification);
}

CustomAlertWindow::ButtonPlaces CustomAlertWindow::LayoutButtons (int windowWidth, bool hasCancel, int cancelWidth,
                                                                  bool hasOk, int okWidth, int top)
{
    // The buttons are centred as one group with a 16-pixel gap, Cancel on the left. With a width
    // of 500 and two 130-pixel buttons, x = (500 − 260 − 16) / 2 = 112, and OK lands at 258. With
    // OK alone, x = (500 − 130) / 2 = 185.
    const int count = (hasCancel ? 1 : 0) + (hasOk ? 1 : 0);
    const int sum = (hasCancel ? cancelWidth : 0) + (hasOk ? okWidth : 0);
    int x = (int) ((double) (windowWidth - sum - (count - 1) * 16) * 0.5);
    ButtonPlaces places;
    if (hasCancel)
    {
        places.cancel = {x, top, cancelWidth, 36};
        x += cancelWidth + 16;
    }
    if (hasOk)
        places.ok = {x, top, okWidth, 36};
    return places;
}

juce::Image CustomAlertWindow::ComposeBackground (int width, int height, int titleLineY)
{
    // At least 1 x 1, so a window not yet sized still gets an image to draw on.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    using zov::PictureId;
    const auto top = zov::ControlPictures::Get (PictureId::AlertTop);
    const auto corner = zov::ControlPictures::Get (PictureId::AlertCorner);
    const auto bottom = zov::ControlPictures::Get (PictureId::AlertBottom);
    const int cornerW = corner.isValid() ? corner.getWidth() : 0;
    const int cornerH = corner.isValid() ? corner.getHeight() : 0;

    // The top piece is stretched over everything but the corner's height; the corner is drawn
    // unscaled at the bottom-left, and the bottom strip is stretched across the rest. A missing
    // piece is skipped and leaves its area transparent.
    if (top.isValid())
        g.drawImage (top, 0, 0, width, height - cornerH, 0, 0, top.getWidth(), top.getHeight());
    if (corner.isValid())
        g.drawImageAt (corner, 0, height - cornerH);
    if (bottom.isValid())
        g.drawImage (bottom, cornerW, height - cornerH, width - cornerW, bottom.getHeight(), 0, 0, bottom.getWidth(),
                     bottom.getHeight());

    // The 2-pixel divider under the title band, in the same colour value as the frame of the alert
    // pictures.
    g.setColour (juce::Colour (0xFF003345));
    g.fillRect (0, titleLineY, width, 2);
    return image;
}
} // namespace zov

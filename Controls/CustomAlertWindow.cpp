#include "CustomAlertWindow.h"

#include "ControlPictures.h"
#include "ControlSeams.h"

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
    const int w = window.getWidth();
    const int h = window.getHeight();
    g.drawImageAt (ComposeBackground (w, h), 0, 0);

    g.setFont (getAlertWindowTitleFont());
    g.setColour (window.findColour (juce::AlertWindow::textColourId));
    g.drawFittedText (window.getName(), 16, 0, w - 32, 58, juce::Justification (33), 1);

    g.setFont (getAlertWindowMessageFont());
    g.drawFittedText (message, 32, 60, juce::jmax (0, w - 64), 94, juce::Justification (messageJustification), 3, 1.0f);
}

juce::Array<int>
CustomAlertWindow::MyLookAndFeel::getWidthsForTextButtons (juce::AlertWindow& window,
                                                           const juce::Array<juce::TextButton*>& buttons)
{
    return LookAndFeel_V4::getWidthsForTextButtons (window, buttons);
}

juce::Font CustomAlertWindow::MyLookAndFeel::getAlertWindowTitleFont()
{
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
    if (&getLookAndFeel() != &feel)
        setLookAndFeel (&feel);

    // The toolkit centred the window at the size it computed itself; centre it again at the
    // size it really has, or it sits off-centre.
    setSize (500, 206);
    centreAroundComponent (associatedComponent, getWidth(), getHeight());

    const int okWidth = zov::ControlSeams::GetLayoutNumber ("Privacy", "OkayButtonWidth", 130);
    const int cancelWidth = zov::ControlSeams::GetLayoutNumber ("Privacy", "CancelButtonWidth", 130);
    const auto places = LayoutButtons (getWidth(), hasCancel, cancelWidth, hasOk, okWidth);

    // Keys go to the box, never to a button: Return answers OK, whichever button was clicked last.
    cancelButton.SetTakesKeyboardFocus (false);
    okButton.SetTakesKeyboardFocus (false);
    if (hasCancel)
    {
        cancelButton.setBounds (places.cancel);
        cancelButton.onClick = [this] { Answer (0); };
        addAndMakeVisible (cancelButton);
    }
    if (hasOk)
    {
        okButton.setBounds (places.ok);
        okButton.onClick = [this] { Answer (1); };
        addAndMakeVisible (okButton);
    }
}

CustomAlertWindow::~CustomAlertWindow()
{
    if (&getLookAndFeel() == &feel)
        setLookAndFeel (nullptr);
    removeChildComponent (&okButton);
    removeChildComponent (&cancelButton);
}

void CustomAlertWindow::SetMessageText (const juce::String& text)
{
    feel.SetMessage (text);
    repaint();
}

CustomAlertWindow::ButtonPlaces CustomAlertWindow::LayoutButtons (int windowWidth, bool hasCancel, int cancelWidth,
                                                                  bool hasOk, int okWidth)
{
    const int count = (hasCancel ? 1 : 0) + (hasOk ? 1 : 0);
    const int sum = (hasCancel ? cancelWidth : 0) + (hasOk ? okWidth : 0);
    int x = (int) ((double) (windowWidth - sum - (count - 1) * 16) * 0.5);
    ButtonPlaces places;
    if (hasCancel)
    {
        places.cancel = {x, 154, cancelWidth, 36};
        x += cancelWidth + 16;
    }
    if (hasOk)
        places.ok = {x, 154, okWidth, 36};
    return places;
}

juce::Image CustomAlertWindow::ComposeBackground (int width, int height)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    using zov::PictureId;
    const auto top = zov::ControlPictures::Get (PictureId::AlertTop);
    const auto corner = zov::ControlPictures::Get (PictureId::AlertCorner);
    const auto bottom = zov::ControlPictures::Get (PictureId::AlertBottom);
    const int cornerW = corner.isValid() ? corner.getWidth() : 0;
    const int cornerH = corner.isValid() ? corner.getHeight() : 0;

    if (top.isValid())
        g.drawImage (top, 0, 0, width, height - cornerH, 0, 0, top.getWidth(), top.getHeight());
    if (corner.isValid())
        g.drawImageAt (corner, 0, height - cornerH);
    if (bottom.isValid())
        g.drawImage (bottom, cornerW, height - cornerH, width - cornerW, bottom.getHeight(), 0, 0, bottom.getWidth(),
                     bottom.getHeight());

    g.setColour (juce::Colour (0xFF003345));
    g.fillRect (0, 58, width, 2);
    return image;
}
} // namespace zov

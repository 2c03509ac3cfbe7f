/*
 * Draws the lighting switch as a rounded track with a round knob: blue with a white knob at the
 * right when on, grey with a grey knob at the left when off. Both pictures are kept in the
 * toolkit's ImageCache and redrawn only when the cache no longer holds them. Show gives a button
 * its picture.
 */
#include "LightingSwitchPictures.h"

namespace zov::sarvik::LightingSwitchPictures
{
namespace
{
juce::Image Draw (bool on)
{
    juce::Image image (juce::Image::ARGB, 54, 24, true);
    juce::Graphics g (image);
    const auto track = image.getBounds().toFloat().reduced (1.0f);
    g.setColour (on ? juce::Colour (0xff00b1ff) : juce::Colour (0xff3a4247));
    g.fillRoundedRectangle (track, track.getHeight() / 2.0f);
    // The track is 52 by 22 after the 1-pixel inset. The 18-pixel knob, centred 11 pixels in from
    // the track's end, leaves 2 pixels of track around it.
    const auto knob = juce::Rectangle<float> (18.0f, 18.0f)
                          .withCentre ({on ? track.getRight() - 11.0f : track.getX() + 11.0f, track.getCentreY()});
    g.setColour (on ? juce::Colours::white : juce::Colour (0xff9aa3a8));
    g.fillEllipse (knob);
    return image;
}
} // namespace

juce::Image Get (bool on)
{
    const auto key = 0x517A'5317'0000LL + (on ? 1 : 0);
    auto image = juce::ImageCache::getFromHashCode (key);
    // A miss, on first use or after the cache let the image go, draws it again and stores it under
    // the same key.
    if (!image.isValid())
    {
        image = Draw (on);
        juce::ImageCache::addImageToCache (image, key);
    }
    return image;
}

void Show (juce::ImageButton& button, bool on)
{
    const auto image = Get (on);
    // The same image goes to the normal, over and down states, so hovering or pressing does not
    // change the look; only the on or off state does.
    button.setImages (false, false, true, image, 1.0f, juce::Colours::transparentBlack, image, 1.0f,
                      juce::Colours::transparentBlack, image, 1.0f, juce::Colours::transparentBlack);
}
} // namespace zov::sarvik::LightingSwitchPictures

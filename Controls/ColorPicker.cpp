/*
 * Lets the user pick a colour with a hue/saturation wheel, a brightness slider and editable R, G
 * and B fields, and keep a grid of favourite colours from a store. The picker holds the chosen
 * colour both as hue, saturation and brightness and as currentColour. Wheel picks, slider moves,
 * field edits and grid clicks each rewrite that state, refresh the fields and report through
 * onColorChanged. A typed colour is matched to the nearest wheel pixel to place the marker. OK
 * saves the favourites when they differ from those loaded, then calls onOk and onClosed; Cancel
 * reloads them and calls onCancel and onClosed.
 */
#include "ColorPicker.h"

#include "ControlPictures.h"
#include "ControlSeams.h"
#include "CustomTextEditor.h"
#include "GUIButton.h"

#include <cmath>

namespace zov
{
namespace
{
// Used for the outer frame, the header rectangle and the divider line above the favourites grid.
const juce::Colour frameColour (0xff003345);

std::unique_ptr<juce::Label> makeLabel (const juce::String& text, float fontHeight, juce::Justification justification)
{
    auto label = std::make_unique<juce::Label> (juce::String(), text);
    label->setFont (zov::ControlSeams::GetInterfaceFont (fontHeight));
    label->setJustificationType (justification);
    return label;
}
} // namespace

// When no store is given, the picker uses the default store for loading and saving favourites.
ColorPicker::ColorPicker (const juce::Colour& initial, zov::FavoriteColorStore* favouriteStore)
    : currentColour (initial)
    , brightness (initial.getBrightness())
    , store (favouriteStore != nullptr ? *favouriteStore : zov::FavoriteColorStore::GetDefault())
{
    hue = initial.getHue();
    saturation = initial.getSaturation();
    setLookAndFeel (&feel);

    const auto centredLeft = juce::Justification::centredLeft;
    const auto centred = juce::Justification::centred;

    wheel = std::make_unique<ColorWheel>();
    wheel->setBounds (32, 74, 150, 150);
    addAndMakeVisible (*wheel);

    title = makeLabel (TRANS ("Color"), 30.0f, centredLeft);
    title->setBounds (16, 16, 200, 28);
    addAndMakeVisible (*title);

    brightnessCaption = makeLabel (TRANS ("Color"), 16.0f, centredLeft);
    brightnessCaption->setColour (juce::Label::textColourId, juce::Colour (0xffbdbdbd));

    // Each R/G/B row has a one-letter caption at x 205 and a 46-pixel editable field at x 224; the
    // rows sit 48 pixels apart.
    auto makeField =
        [&] (std::unique_ptr<juce::Label>& caption, std::unique_ptr<RGBLabel>& field, const char* name, int y)
    {
        caption = makeLabel (name, 16.0f, centred);
        caption->setBounds (205, y, 11, 21);
        addAndMakeVisible (*caption);
        field = std::make_unique<RGBLabel> (juce::String(), "100");
        field->setFont (zov::ControlSeams::GetInterfaceFont (16.0f));
        field->setJustificationType (centred);
        field->setBounds (224, y, 46, 24);
        addAndMakeVisible (*field);
    };
    makeField (redCaption, redField, "R", 89);
    makeField (greenCaption, greenField, "G", 137);
    makeField (blueCaption, blueField, "B", 185);

    brightnessCaption->setBounds (16, 240, 200, 22);
    addAndMakeVisible (*brightnessCaption);

    brightnessSlider = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    brightnessSlider->setBounds (22, 266, 252, 22);
    addAndMakeVisible (*brightnessSlider);

    favouritesCaption = makeLabel (TRANS ("Favorite colors"), 16.0f, centredLeft);
    favouritesCaption->setColour (juce::Label::textColourId, juce::Colour (0xffbdbdbd));

    const char* const scaleTexts[] = {"0", "50", "100"};
    const juce::Rectangle<int> scaleBounds[] = {{22, 300, 10, 22}, {138, 300, 20, 22}, {255, 300, 26, 22}};
    for (int i = 0; i < 3; ++i)
    {
        scaleLabels[i] = makeLabel (scaleTexts[i], 16.0f, centred);
        scaleLabels[i]->setColour (juce::Label::textColourId, juce::Colours::white);
        scaleLabels[i]->setBounds (scaleBounds[i]);
        addAndMakeVisible (*scaleLabels[i]);
    }
    favouritesCaption->setBounds (16, 351, 200, 22);
    addAndMakeVisible (*favouritesCaption);

    okButton = std::make_unique<juce::ImageButton>();
    cancelButton = std::make_unique<juce::ImageButton>();
    removeButton = std::make_unique<juce::ImageButton>();
    addButton = std::make_unique<juce::ImageButton>();
    okButton->setBounds (152, 498, 128, 36);
    cancelButton->setBounds (16, 498, 128, 36);
    removeButton->setBounds (218, 350, 24, 24);
    addButton->setBounds (254, 350, 24, 24);
    for (auto* b : {okButton.get(), cancelButton.get(), removeButton.get(), addButton.get()})
        addAndMakeVisible (*b);

    wheel->addChangeListener (this);
    for (auto* field : {redField.get(), greenField.get(), blueField.get()})
    {
        field->setEditable (true, false, false);
        // Every field edit moves the picker to the typed colour and reports it.
        field->onTextChange = [this]
        {
            ApplyRGBLabels();
            if (onColorChanged)
                onColorChanged (currentColour);
        };
        // The field's text editor opens without its context menu.
        field->onEditorShow = [field]
        {
            if (auto* editor = field->getCurrentTextEditor())
                editor->setPopupMenuEnabled (false);
        };
    }

    brightnessSlider->setRange (0.0, 100.0, 1.0);
    brightnessSlider->setValue (100.0, juce::dontSendNotification);
    brightnessSlider->addListener (this);

    const auto none = juce::Colours::transparentBlack;
    okButton->setImages (false, false, false, MakeActionImage (true, 0), 1.0f, none, MakeActionImage (true, 1), 1.0f,
                         none, MakeActionImage (true, 2), 1.0f, none);
    cancelButton->setImages (false, false, false, MakeActionImage (false, 0), 1.0f, none, MakeActionImage (false, 1),
                             1.0f, none, MakeActionImage (false, 2), 1.0f, none);
    okButton->onClick = [this] { OnOkClicked(); };
    cancelButton->onClick = [this] { OnCancelClicked(); };

    auto iconButton = [] (juce::ImageButton& button, zov::PictureId id)
    {
        const auto icon = zov::ControlPictures::Get (id);
        button.setImages (true, true, true, icon, 1.0f, juce::Colours::transparentBlack, icon, 1.0f,
                          juce::Colour (0xff008dcc), icon, 1.0f, juce::Colour (0xff006a99));
    };
    iconButton (*removeButton, zov::PictureId::RemoveIcon);
    iconButton (*addButton, zov::PictureId::AddIcon);
    removeButton->onClick = [this] { RemoveSelectedFavorites(); };
    addButton->onClick = [this] { AddFavoriteColor(); };

    // The wheel takes the starting colour's hue, and the marker starts at the centre of the
    // 150-pixel wheel. The slider shows the starting brightness and the grid fills from the store.
    // The fields then show the colour, and applying them places the marker on the nearest wheel
    // pixel.
    SetWheelColour (initial);
    wheel->SetMarkerPosition (75, 75);
    brightnessSlider->setValue (brightness * 100.0f, juce::dontSendNotification);
    LoadFavoriteColors();
    UpdateRGBLabels();
    ApplyRGBLabels();
}

ColorPicker::~ColorPicker()
{
    setLookAndFeel (nullptr);
    wheel->removeChangeListener (this);
    brightnessSlider->removeListener (this);
}

// Draws a 128 by 36 OK or Cancel face for one state (0 normal, 1 over, 2 down): a cap picture at
// the left, the body from x 24, and the caption on top. A picture that is not valid is skipped,
// leaving the dark fill.
juce::Image ColorPicker::MakeActionImage (bool primary, int state)
{
    using zov::ButtonFill;
    const ButtonFill fills[2][3] = {{ButtonFill::SecondaryNormal, ButtonFill::SecondaryOver, ButtonFill::SecondaryDown},
                                    {ButtonFill::PrimaryNormal, ButtonFill::PrimaryOver, ButtonFill::PrimaryDown}};
    const auto fill = fills[primary ? 1 : 0][state];
    juce::Image image (juce::Image::ARGB, 128, 36, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff161616));
    const auto cap = zov::ControlPictures::Get (zov::ControlArt::ButtonCap (fill));
    const auto body = zov::ControlPictures::Get (zov::ControlArt::ButtonBody (fill));
    if (cap.isValid())
        g.drawImageAt (cap, 0, 0);
    if (body.isValid())
        g.drawImageAt (body, 24, 0);
    g.setColour (juce::Colours::white);
    g.setFont (zov::ControlSeams::GetInterfaceFont (26.0f));
    g.drawFittedText (primary ? TRANS ("OK") : TRANS ("Cancel"), 7, 7, 114, 22, juce::Justification::centred, 1);
    return image;
}

void ColorPicker::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (juce::Colour (0xff161616));

    const auto frame = zov::MakeCutCornerPath (w, h, 1.0f, 22.0f);
    g.setColour (frameColour);
    g.strokePath (frame, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered));
    g.drawRect (0, 0, 296, 60, 2);
    g.fillRect (15, 381, 263, 1);

    g.setColour (juce::Colours::white);
    auto nearest = [] (float v) { return (int) std::nearbyint (v); };
    // Tick sizes and positions scale with the picker's size. At a width of 296, ticks are 2 pixels
    // wide, the first at x 26 and each next one 60 pixels further.
    const int tickW = nearest (w * 0.006757f), tickH = nearest (h * 0.010909f), tickY = nearest (h * 0.534545f);
    for (int n = 0; n < 5; ++n)
        g.fillRect (nearest (w * 0.087838f + (float) n * (w * 0.202702f)), tickY, tickW, tickH);
}

// Lays out up to maxCells favourite cells in 7 columns and 2 rows inside the strip at (16, 400),
// 264 by 64, with 16-pixel gaps. Each cell gets (264 - 6·16) / 7 = 24 by (64 - 16) / 2 = 24
// pixels; cells past maxCells get no place.
void ColorPicker::resized()
{
    juce::Grid grid;
    using Track = juce::Grid::TrackInfo;
    for (int i = 0; i < 7; ++i)
        grid.templateColumns.add (Track (juce::Grid::Fr (1)));
    grid.templateRows = {Track (juce::Grid::Fr (1)), Track (juce::Grid::Fr (1))};
    grid.columnGap = juce::Grid::Px (16);
    grid.rowGap = juce::Grid::Px (16);
    for (size_t i = 0; i < cells.size() && i < (size_t) maxCells; ++i)
        grid.items.add (juce::GridItem (*cells[i]));
    grid.performLayout ({16, 400, 264, 64});
    repaint();
}

// Records the colour that hue and saturation came from, so SyncWheelHue can tell a later wheel
// pick apart from it.
void ColorPicker::SetWheelColour (juce::Colour colour)
{
    wheel->wheelColour = colour;
    wheelHue = colour.getHue();
    wheelSaturation = colour.getSaturation();
    wheelHueSource = colour;
}

void ColorPicker::SyncWheelHue()
{
    // A pick on the wheel changes the wheel colour directly; take its hue only then, so a
    // typed colour keeps the precise hue it was given.
    if (wheel->wheelColour != wheelHueSource)
        SetWheelColour (wheel->wheelColour);
}

// Rebuilds currentColour from the stored hue and saturation at the given percent, keeping alpha. A
// percent of 0 becomes brightness 0.01, not 0.
void ColorPicker::SetBrightness (int percent)
{
    brightness = (float) percent / 100.0f;
    if (brightness == 0.0f)
        brightness = 0.01f;
    currentColour = juce::Colour (hue, saturation, brightness, currentColour.getAlpha());
    wheel->marker.colour = currentColour;
    wheel->marker.repaint();
    UpdateRGBLabels();
}

void ColorPicker::sliderValueChanged (juce::Slider*)
{
    SetBrightness ((int) brightnessSlider->getValue());
    if (onColorChanged)
        onColorChanged (currentColour);
}

// For a wheel pick, the picked hue and saturation are taken and the slider's brightness is then
// applied on top. The resulting colour is the pick at the slider's level, not the raw wheel
// colour.
void ColorPicker::changeListenerCallback (juce::ChangeBroadcaster*)
{
    SyncWheelHue();
    currentColour = wheel->wheelColour;
    hue = wheelHue;
    saturation = wheelSaturation;
    SetBrightness ((int) brightnessSlider->getValue());
    UpdateRGBLabels();
    if (onColorChanged)
        onColorChanged (currentColour);
}

void ColorPicker::UpdateRGBLabels()
{
    redField->setText (juce::String (currentColour.getRed()), juce::dontSendNotification);
    greenField->setText (juce::String (currentColour.getGreen()), juce::dontSendNotification);
    blueField->setText (juce::String (currentColour.getBlue()), juce::dontSendNotification);
}

// Scans the wheel image, from row and column 1, for the pixel inside the pick area closest to the
// typed colour in RGB distance. best starts at 1000, above any possible distance (black to white
// is about 441), so the first pick-area pixel always wins. Stored distances are truncated, so a
// later pixel must come under the truncated value to replace it. Without any pick-area pixel the
// result is a default-constructed colour.
juce::Colour ColorPicker::FindNearestWheelColor (const juce::Image& image, juce::Colour typed)
{
    juce::Colour nearest;
    int best = 1000;
    const int w = image.getWidth(), h = image.getHeight();
    for (int x = 1; x < w; ++x)
    {
        for (int y = 1; y < h; ++y)
        {
            if (!ColorWheel::IsInPickArea (x, y, w, h))
                continue;
            const auto pixel = image.getPixelAt (x, y);
            const double dr = typed.getRed() - pixel.getRed();
            const double dg = typed.getGreen() - pixel.getGreen();
            const double db = typed.getBlue() - pixel.getBlue();
            const double d = std::sqrt (dr * dr + dg * dg + db * db);
            if (d < best)
            {
                nearest = pixel;
                best = (int) d;
            }
        }
    }
    return nearest;
}

// Puts the marker on the first pixel, scanning column by column, whose red, green and blue equal
// the given colour's (alpha ignored). Returns false, leaving the marker where it was, when no
// pixel matches.
bool ColorPicker::PlaceMarkerOn (juce::Colour pixel)
{
    const auto& image = wheel->GetImage();
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto at = image.getPixelAt (x, y);
            if (at.getRed() == pixel.getRed() && at.getGreen() == pixel.getGreen() && at.getBlue() == pixel.getBlue())
            {
                wheel->SetMarkerPosition (x, y);
                return true;
            }
        }
    return false;
}

// The typed colour becomes current only when its nearest pixel is found on the wheel image.
// Otherwise nothing changes, and the fields keep the text as typed.
void ColorPicker::MoveMarkerToColor (juce::Colour nearest, juce::Colour typed)
{
    if (!PlaceMarkerOn (nearest))
        return;
    SetWheelColour (typed);
    wheel->marker.colour = typed;
    wheel->marker.repaint();
    currentColour = typed;
    hue = wheelHue;
    saturation = wheelSaturation;
    UpdateRGBLabels();
}

void ColorPicker::ApplyRGBLabels()
{
    // Each field's text is turned into a component by RGBLabel::ComponentValue and cast to a byte;
    // alpha is always opaque.
    const auto typed = juce::Colour ((juce::uint8) RGBLabel::ComponentValue (redField->getText()),
                                     (juce::uint8) RGBLabel::ComponentValue (greenField->getText()),
                                     (juce::uint8) RGBLabel::ComponentValue (blueField->getText()), (juce::uint8) 255);
    MoveMarkerToColor (FindNearestWheelColor (wheel->GetImage(), typed), typed);
}

void ColorPicker::AddGridItem (juce::Colour colour, bool visible)
{
    auto cell = std::make_unique<GridItemPanel> (colour);
    cell->onClick = [this] (juce::Colour c) { OnGridItemSelected (c); };
    addChildComponent (*cell);
    cell->setVisible (visible);
    cells.push_back (std::move (cell));
}

// Rebuilds the grid from the store: one shown cell per stored colour, then hidden dark cells up to
// maxCells. loadedFavourites keeps the stored values so OK can tell whether anything changed.
void ColorPicker::LoadFavoriteColors()
{
    for (auto& cell : cells)
        removeChildComponent (cell.get());
    cells.clear();
    favourites.clear();

    loadedFavourites = store.LoadFavoriteColors();
    for (auto value : loadedFavourites)
    {
        AddGridItem (juce::Colour (value), true);
        favourites.push_back (juce::Colour (value));
    }
    while (cells.size() < (size_t) maxCells)
        AddGridItem (juce::Colour (0xff161616), false);
    resized();
}

int ColorPicker::CountVisibleCells() const
{
    int visible = 0;
    for (size_t i = 0; i < cells.size() && i < (size_t) maxCells; ++i)
        if (cells[i]->isVisible())
            ++visible;
    return visible;
}

// All selections are cleared first, so the RemoveSelectedFavorites call at the end only recollects
// the shown cells into favourites.
void ColorPicker::AddFavoriteColor()
{
    for (size_t i = 0; i < cells.size() && i < (size_t) maxCells; ++i)
        cells[i]->SetSelected (false);
    const int visible = CountVisibleCells();

    // The add action makes the wheel colour at the current brightness the current colour; tell
    // the owner, or OK would confirm a colour the mouse never showed.
    SyncWheelHue();
    hue = wheelHue;
    saturation = wheelSaturation;
    currentColour = juce::Colour (hue, saturation, brightness, wheel->wheelColour.getAlpha());
    wheel->marker.colour = currentColour;
    wheel->marker.repaint();
    UpdateRGBLabels();
    if (onColorChanged)
        onColorChanged (currentColour);

    // With every cell already shown, the colour still becomes current but no favourite is added.
    if (visible >= maxCells)
        return;
    // The first hidden cell sits at index visible, because shown cells are kept packed at the
    // front.
    auto& cell = *cells[(size_t) visible];
    cell.colour = currentColour;
    cell.setVisible (true);
    cell.repaint();
    RemoveSelectedFavorites();
}

// Rebuilds favourites from the shown, unselected cells in grid order, then hides every cell and
// reshows them packed from the front. For example, shown A B C with B selected leaves A and C in
// cells 0 and 1.
void ColorPicker::RemoveSelectedFavorites()
{
    favourites.clear();
    for (size_t i = 0; i < cells.size() && i < (size_t) maxCells; ++i)
        if (cells[i]->isVisible() && !cells[i]->selected)
            favourites.push_back (cells[i]->colour);

    for (auto& cell : cells)
    {
        cell->setVisible (false);
        cell->SetSelected (false);
    }
    for (size_t i = 0; i < favourites.size(); ++i)
    {
        cells[i]->colour = favourites[i];
        cells[i]->setVisible (true);
        cells[i]->repaint();
    }
}

void ColorPicker::OnGridItemSelected (juce::Colour colour)
{
    // The favourite becomes what every part shows: its values in the fields, its hue and
    // saturation under the marker (the wheel is drawn at full brightness), its brightness on the
    // slider; so OK and the add action take the colour the user sees.
    currentColour = colour;
    SetWheelColour (colour);
    hue = wheelHue;
    saturation = wheelSaturation;
    brightness = juce::jmax (0.01f, colour.getBrightness());
    // The slider gets the rounded percent without notification, so sliderValueChanged does not
    // rebuild the colour. brightness keeps the exact value.
    brightnessSlider->setValue (juce::roundToInt (colour.getBrightness() * 100.0f), juce::dontSendNotification);
    // The marker goes to the wheel pixel nearest the favourite's hue and saturation at full
    // brightness.
    PlaceMarkerOn (FindNearestWheelColor (wheel->GetImage(), juce::Colour (hue, saturation, 1.0f, (juce::uint8) 255)));
    wheel->marker.colour = currentColour;
    wheel->marker.repaint();
    UpdateRGBLabels();
    if (onColorChanged)
        onColorChanged (currentColour);
}

void ColorPicker::OnOkClicked()
{
    // Favourites are compared as ARGB values with the list the grid was loaded from.
    std::vector<juce::uint32> values;
    for (auto c : favourites)
        values.push_back (c.getARGB());
    // Favourites left as the grid showed them need no save (nor a box when the file cannot be
    // written, nor a stale list over one changed meanwhile).
    if (values != loadedFavourites && !store.SaveFavoriteColors (values))
    {
        // The grid shows what the store still holds, and the user learns that the change is lost;
        // the picker closes once that has been read.
        LoadFavoriteColors();
        // The acknowledgement may be answered after the picker has gone; the SafePointer stops the
        // callback from closing a deleted picker.
        juce::Component::SafePointer<ColorPicker> self (this);
        prompter.Acknowledge (TRANS ("Favorite colors"),
                              TRANS ("The favorite colors were not saved: the settings file cannot be written."),
                              [self]
                              {
                                  if (self != nullptr)
                                      self->CloseAfterOk();
                              });
        return;
    }
    CloseAfterOk();
}

// onOk runs while the picker is still visible; the picker then hides and onClosed runs.
void ColorPicker::CloseAfterOk()
{
    if (onOk)
        onOk();
    setVisible (false);
    if (onClosed)
        onClosed();
}

void ColorPicker::OnCancelClicked()
{
    // Cancel discards grid edits by reloading the favourites from the store.
    LoadFavoriteColors();
    if (onCancel)
        onCancel();
    setVisible (false);
    if (onClosed)
        onClosed();
}
} // namespace zov

#pragma once

#include "FavoriteColorStore.h"
#include "Prompter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace zov
{
// A colour field of the picker: typing is capped to 0..255 as it happens.
class RGBLabel : public juce::Label
{
public:
    using juce::Label::Label;

    // The value a field's text stands for: leading integer, 0 when none, kept in 0..255.
    static int ComponentValue (const juce::String& text);

protected:
    void textEditorTextChanged (juce::TextEditor&) override;
};

// The panel in which the user chooses one colour: hue and saturation wheel, brightness slider,
// red/green/blue fields, up to 14 favourites, OK and Cancel.
class ColorPicker : public juce::Component,
                    public juce::ChangeListener,
                    public juce::Slider::Listener,
                    public juce::ChangeBroadcaster
{
public:
    class CPLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;
        void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                    juce::Slider&) override;
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
        void drawLabel (juce::Graphics&, juce::Label&) override;
    };

    class ColorWheel : public juce::Component, public juce::ChangeBroadcaster
    {
    public:
        class ColourSpaceMarker : public juce::Component
        {
        public:
            ColourSpaceMarker();
            void paint (juce::Graphics&) override;
            void resized() override { repaint(); }

            juce::Colour colour{0x00000000};
        };

        ColorWheel();

        void mouseMove (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override {}

        // True for points inside the ellipse inset by 6 (where picking is allowed).
        static bool IsInPickArea (int x, int y, int width, int height);
        void SetMarkerPosition (int x, int y);
        const juce::Image& GetImage() const { return image; }

        ColourSpaceMarker marker;
        juce::Colour wheelColour{0x00000000};
        const float markerSize = 20.0f;

    private:
        juce::Path hitPath;
        juce::Image image;
    };

    class GridItemPanel : public juce::Component
    {
    public:
        explicit GridItemPanel (juce::Colour colour);

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void SetSelected (bool shouldBeSelected);

        std::function<void (juce::Colour)> onClick;
        juce::Colour colour;
        juce::Colour ringColour{0xffffffff};
        bool selected = false;
        int clickCount = 0;
    };

    // Favourites come from and go to `store`; null means FavoriteColorStore::GetDefault().
    explicit ColorPicker (const juce::Colour& initial, zov::FavoriteColorStore* store = nullptr);
    ~ColorPicker() override;

    std::function<void()> onClosed;
    std::function<void()> onDismissed;
    std::function<void()> onOk;
    std::function<void()> onCancel;
    std::function<void (juce::Colour)> onColorChanged;

    juce::Colour GetColor() const { return currentColour; }

    // Tells the user when OK could not keep the favourites.
    zov::Prompter prompter{*this};

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}

    void SetBrightness (int percent);
    void UpdateRGBLabels();
    void ApplyRGBLabels();
    void LoadFavoriteColors();
    void AddFavoriteColor();
    void RemoveSelectedFavorites();
    void OnGridItemSelected (juce::Colour colour);
    // OK: keeps the favourites and closes; when they cannot be kept it says so and closes once
    // that has been read.
    void OnOkClicked();
    void OnCancelClicked();

    // Nearest pick-area pixel of the wheel image to `typed` (alpha ignored), columns first.
    static juce::Colour FindNearestWheelColor (const juce::Image& wheel, juce::Colour typed);

    ColorWheel& GetWheel() { return *wheel; }
    juce::Slider& GetBrightnessSlider() { return *brightnessSlider; }
    RGBLabel& GetField (int index) { return index == 0 ? *redField : index == 1 ? *greenField : *blueField; }
    juce::ImageButton& GetOkButton() { return *okButton; }
    juce::ImageButton& GetCancelButton() { return *cancelButton; }
    juce::ImageButton& GetAddButton() { return *addButton; }
    juce::ImageButton& GetRemoveButton() { return *removeButton; }
    const std::vector<juce::Colour>& GetFavorites() const { return favourites; }
    int GetCellCount() const { return (int) cells.size(); }
    GridItemPanel& GetCell (int index) { return *cells[(size_t) index]; }

private:
    void CloseAfterOk();
    void AddGridItem (juce::Colour colour, bool visible);
    void MoveMarkerToColor (juce::Colour nearest, juce::Colour typed);
    // Puts the marker on the first wheel pixel of that colour (alpha ignored); false when none.
    bool PlaceMarkerOn (juce::Colour pixel);
    void SetWheelColour (juce::Colour colour);
    void SyncWheelHue();
    int CountVisibleCells() const;
    juce::Image MakeActionImage (bool primary, int state);
    static constexpr int maxCells = 14;

    CPLookAndFeel feel;
    std::unique_ptr<ColorWheel> wheel;
    std::unique_ptr<juce::Label> title, brightnessCaption;
    std::unique_ptr<juce::Label> redCaption;
    std::unique_ptr<RGBLabel> redField;
    std::unique_ptr<juce::Label> greenCaption;
    std::unique_ptr<RGBLabel> greenField;
    std::unique_ptr<juce::Label> blueCaption;
    std::unique_ptr<RGBLabel> blueField;
    std::unique_ptr<juce::Slider> brightnessSlider;
    std::unique_ptr<juce::Label> favouritesCaption;
    std::unique_ptr<juce::Label> scaleLabels[3];
    std::unique_ptr<juce::ImageButton> removeButton, addButton, okButton, cancelButton;
    juce::Colour currentColour;
    std::vector<std::unique_ptr<GridItemPanel>> cells;
    std::vector<juce::Colour> favourites;
    std::vector<juce::uint32> loadedFavourites; // as the store gave them when the grid was filled
    float brightness = 1.0f;

    // Hue and saturation of the current colour and of the wheel colour, kept as floats: deriving
    // them again from 8-bit colours on every brightness move makes the hue drift.
    float hue = 0.0f, saturation = 0.0f;
    float wheelHue = 0.0f, wheelSaturation = 0.0f;
    juce::Colour wheelHueSource;

    zov::FavoriteColorStore& store;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorPicker)
};
} // namespace zov

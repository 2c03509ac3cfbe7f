#pragma once

#include "Controls/BrightnessSlider.h"
#include "Controls/CategoryTabButton.h"
#include "Controls/ColorPicker.h"
#include "Controls/CustomComboBox.h"
#include "Controls/CustomTextEditor.h"
#include "Controls/DPISlider.h"
#include "Controls/GUIButton.h"
#include "Controls/ImageLabelButtons.h"
#include "Controls/PreviousPageButton.h"
#include "Controls/ProgressBarLinear.h"
#include "Controls/RadioButton.h"
#include "Controls/SharedLookAndFeels.h"
#include "Controls/SpinTextEditor.h"

#include <memory>

// Every custom control on one page, in its own look, for a person to look at.
class GalleryComponent : public juce::Component
{
public:
    GalleryComponent();
    ~GalleryComponent() override;

    void paint (juce::Graphics&) override;

    static constexpr int pageWidth = 1180;
    static constexpr int pageHeight = 640;

    GUIButton primaryButton{"OK", true, true};
    GUIButton secondaryButton{"Cancel", false, true};
    GUIButton inactiveButton{"Apply", true, false};
    GUIButton alertButton{"Alert", true, true};
    GUIButton callOutButton{"Call-out", false, true};
    zov::PreviousPageButton backButton{"Mouse lighting"};
    CategoryTabButton tabs[3] = {CategoryTabButton ("Key"), CategoryTabButton ("System"),
                                 CategoryTabButton ("Command")};
    ShadowImageLabelButton shadowButtons[3] = {{"Mouse", 0}, {"Macro", 1}, {"Setting", 2}};
    ImageLabelButton newMacroButton{"New Macro"};
    RadioButton radios[3] = {RadioButton ("125 Hz"), RadioButton ("500 Hz"), RadioButton ("1000 Hz")};
    CustomCheckBox checkOn, checkOff;
    zov::SpinTextEditorLabel spinLabel{{}, "0.50"};
    BrightnessSlider brightness;
    DPISlider dpi;
    CustomTextEditor singleLine;
    CustomTextEditor multiLine;
    double battery = 0.57;
    ProgressBarLinear batteryBar{battery};
    CustomComboBox combo;
    juce::Label twoLineLabel;
    zov::MultilineLabelLookAndFeel multilineFeel;
    zov::InMemoryFavoriteColorStore favourites{{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFB000, 0xFF8000FF}};
    ColorPicker picker{juce::Colour (0xFFFF8040), &favourites};
    zov::LookAndFeel_CallOutBox callOutFeel;
};

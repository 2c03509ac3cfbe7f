/*
 * Holds one instance of each custom control as members of a single component, so they can be
 * viewed together on one page. Several are built with their own label, state or starting value,
 * and two of them depend on other members. Members are constructed in declaration order, so the
 * battery bar and the colour picker rely on the battery value and the favourites store being
 * declared above them. The page size is fixed by two compile-time constants.
 */
#pragma once

#include <Controls/BrightnessSlider.h>
#include <Controls/CategoryTabButton.h>
#include <Controls/ColorPicker.h>
#include <Controls/CustomComboBox.h>
#include <Controls/CustomTextEditor.h>
#include <Controls/DPISlider.h>
#include <Controls/GUIButton.h>
#include <Controls/ImageLabelButtons.h>
#include <Controls/PreviousPageButton.h>
#include <Controls/ProgressBarLinear.h>
#include <Controls/RadioButton.h>
#include <Controls/SharedLookAndFeels.h>
#include <Controls/SpinTextEditor.h>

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

    zov::GUIButton primaryButton{"OK", true, true};
    zov::GUIButton secondaryButton{"Cancel", false, true};
    zov::GUIButton inactiveButton{"Apply", true, false};
    zov::GUIButton alertButton{"Alert", true, true};
    zov::GUIButton callOutButton{"Call-out", false, true};
    zov::PreviousPageButton backButton{"Mouse lighting"};
    zov::CategoryTabButton tabs[3] = {zov::CategoryTabButton ("Key"), zov::CategoryTabButton ("System"),
                                      zov::CategoryTabButton ("Command")};
    zov::ShadowImageLabelButton shadowButtons[3] = {{"Mouse", 0}, {"Macro", 1}, {"Setting", 2}};
    zov::ImageLabelButton newMacroButton{"New Macro"};
    zov::RadioButton radios[3] = {zov::RadioButton ("125 Hz"), zov::RadioButton ("500 Hz"),
                                  zov::RadioButton ("1000 Hz")};
    zov::CustomCheckBox checkOn, checkOff;
    zov::SpinTextEditorLabel spinLabel{{}, "0.50"};
    zov::BrightnessSlider brightness;
    zov::DPISlider dpi;
    zov::CustomTextEditor singleLine;
    zov::CustomTextEditor multiLine;
    // Declared before batteryBar, which is built from it, because members initialise in
    // declaration order.
    double battery = 0.57;
    zov::ProgressBarLinear batteryBar{battery};
    zov::CustomComboBox combo;
    juce::Label twoLineLabel;
    zov::MultilineLabelLookAndFeel multilineFeel;
    // Declared before picker, which is given its address, so the store already exists when the
    // picker is built.
    zov::InMemoryFavoriteColorStore favourites{{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFB000, 0xFF8000FF}};
    zov::ColorPicker picker{juce::Colour (0xFFFF8040), &favourites};
    zov::LookAndFeel_CallOutBox callOutFeel;
};

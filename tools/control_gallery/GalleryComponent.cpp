/*
 * Builds one fixed-size page that shows each custom control in sample states (toggled, disabled,
 * preset values), all placed by hand at absolute coordinates. The constructor does all of the
 * layout and wires two buttons: one opens a modal alert, the other a floating colour picker inside
 * a call-out box. Two look-and-feels owned by the component are lent to the two-line label and to
 * call-out boxes, and the destructor takes both back so nothing keeps using them once the page is
 * gone. paint only fills the background behind the children.
 */
#include "GalleryComponent.h"

#include <Controls/ColorPickerCallOut.h>
#include <Controls/ControlPictures.h>
#include <Controls/ControlSeams.h>
#include <Controls/CustomAlertWindow.h>

GalleryComponent::GalleryComponent()
    : dpi (zov::ControlSeams::GetInterfaceFont (14.0f))
{
    setSize (pageWidth, pageHeight);

    primaryButton.setTopLeftPosition (20, 20);
    secondaryButton.setTopLeftPosition (190, 20);
    inactiveButton.setTopLeftPosition (360, 20);
    alertButton.setBounds (20, 70, 130, 36);
    callOutButton.setBounds (170, 70, 130, 36);
    for (auto* c : {&primaryButton, &secondaryButton, &inactiveButton, &alertButton, &callOutButton})
        addAndMakeVisible (c);

    // A size is given before GetBestWidth is asked, and the final bounds come from its answer at
    // the same height of 48.
    backButton.setSize (10, 48);
    backButton.setBounds (530, 14, backButton.GetBestWidth(), 48);
    addAndMakeVisible (backButton);

    // Three tabs share radio group 7 and toggle on click, so selecting one clears the others; tab
    // 0 starts selected without notification, so no handlers fire during construction.
    for (int i = 0; i < 3; ++i)
    {
        tabs[i].SetFont (zov::ControlSeams::GetInterfaceFont (32.0f));
        tabs[i].setBounds (320 + i * 130, 70, 120, 46);
        tabs[i].setClickingTogglesState (true);
        tabs[i].setRadioGroupId (7);
        addAndMakeVisible (tabs[i]);
    }
    tabs[0].setToggleState (true, juce::dontSendNotification);

    const auto icon = zov::ControlPictures::Get (zov::PictureId::AddIcon);
    for (int i = 0; i < 3; ++i)
    {
        auto& b = shadowButtons[i];
        // The one add icon serves as the normal, over and down image at full opacity, so only the
        // label colours set below change with the button's state.
        b.setImages (false, false, false, icon, 1.0f, {}, icon, 1.0f, {}, icon, 1.0f, {});
        b.SetLabelFont (zov::ControlSeams::GetInterfaceFont (28.0f));
        b.SetTextColours (0xFFFFFFFF, 0xFF00B1FF, 0xFF008DCC);
        b.setBounds (20 + i * 280, 130, 270, 60);
        addAndMakeVisible (b);
    }

    newMacroButton.setImages (false, false, false, icon, 1.0f, {}, icon, 1.0f, {}, icon, 1.0f, {});
    newMacroButton.SetLabelFont (zov::ControlSeams::GetInterfaceFont (20.0f));
    newMacroButton.SetTextColours (0xFFBDBDBD, 0xFF00B1FF, 0xFF008DCC);
    newMacroButton.setBounds (20, 210, newMacroButton.GetBestWidth(), 32);
    addAndMakeVisible (newMacroButton);

    // Radio group 3 starts with the middle button selected and the third disabled, so both states
    // appear on the page.
    for (int i = 0; i < 3; ++i)
    {
        radios[i].setRadioGroupId (3);
        radios[i].setBounds (20 + i * 120, 260, 110, 24);
        addAndMakeVisible (radios[i]);
    }
    radios[1].setToggleState (true, juce::dontSendNotification);
    radios[2].setEnabled (false);
    // The two checkboxes sit side by side, the first on and the second left off.
    checkOn.setTopLeftPosition (390, 261);
    checkOn.setToggleState (true, juce::dontSendNotification);
    checkOff.setTopLeftPosition (424, 261);
    addAndMakeVisible (checkOn);
    addAndMakeVisible (checkOff);

    spinLabel.setEditable (true, false, false);
    spinLabel.setColour (juce::Label::outlineColourId, juce::Colour (0xFF003345));
    spinLabel.setBounds (470, 258, 80, 28);
    addAndMakeVisible (spinLabel);

    brightness.setSliderStyle (juce::Slider::LinearHorizontal);
    brightness.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    brightness.setValue (60.0, juce::dontSendNotification);
    brightness.setBounds (20, 310, 424, 56);
    addAndMakeVisible (brightness);

    dpi.setSliderStyle (juce::Slider::LinearHorizontal);
    dpi.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    dpi.SetDPILevels (4, 8, 16, 32, 76);
    dpi.setValue (2.0, juce::dontSendNotification);
    dpi.setBounds (20, 380, 424, 80);
    addAndMakeVisible (dpi);

    singleLine.setText ("Single line editor");
    singleLine.setTopLeftPosition (20, 480);
    addAndMakeVisible (singleLine);

    combo.addItemList ({"English", "Chinese (simplified)", "Russian"}, 1);
    // Id 1 is the first item, because addItemList numbers the items from the given start of 1.
    combo.setSelectedId (1, juce::dontSendNotification);
    combo.SetDisplayText ("English");
    combo.setTopLeftPosition (20, 530);
    addAndMakeVisible (combo);

    batteryBar.setBounds (20, 590, 427, 21);
    addAndMakeVisible (batteryBar);

    multiLine.setMultiLine (true);
    multiLine.setReturnKeyStartsNewLine (true);
    multiLine.setFont (zov::ControlSeams::GetInterfaceFont (18.0f));
    juce::String agreement;
    // Twelve lines, enough that the text runs past the 160-pixel-high box.
    for (int i = 1; i <= 12; ++i)
        agreement << "Line " << i << " of a long agreement text that scrolls.\n";
    multiLine.setText (agreement);
    multiLine.setBounds (470, 300, 360, 160);
    addAndMakeVisible (multiLine);

    // multilineFeel is a member, so the destructor must detach it from the label before the member
    // is destroyed.
    twoLineLabel.setLookAndFeel (&multilineFeel);
    twoLineLabel.setFont (zov::ControlSeams::GetInterfaceFont (18.0f));
    twoLineLabel.setText ("A label that wraps its text over at most two lines, however long the text may grow.",
                          juce::dontSendNotification);
    twoLineLabel.setBounds (470, 480, 360, 48);
    addAndMakeVisible (twoLineLabel);

    picker.setBounds (860, 70, 296, 550);
    addAndMakeVisible (picker);

    alertButton.onClick = [this]
    {
        auto* alert = new zov::CustomAlertWindow ("Set values of Gaming Mouse", "Restore the default settings?", "OK",
                                                  "Cancel", {}, juce::MessageBoxIconType::NoIcon, this);
        // The third argument, true, makes the window delete itself once dismissed, which is what
        // frees the object created with new.
        alert->enterModalState (true, nullptr, true);
    };
    callOutButton.onClick = [this]
    {
        // The floating picker starts from the inline picker's current colour and shares the same
        // favourites.
        auto* floating = new zov::ColorPicker (picker.GetColor(), &favourites);
        floating->setSize (296, 550);
        // Closing the picker dismisses whichever call-out box holds it, found by walking up its
        // parents; if there is no such box, nothing happens.
        floating->onClosed = [floating]
        {
            if (auto* box = floating->findParentComponentOfClass<juce::CallOutBox>())
                box->dismiss();
        };
        auto& box = zov::ShowColorPickerCallOut (floating, callOutButton.getScreenBounds(), nullptr);
        // The box borrows callOutFeel, which is why the destructor detaches it from any box still
        // open.
        box.setLookAndFeel (&callOutFeel);
    };
}

GalleryComponent::~GalleryComponent()
{
    // A call-out still open when the page goes must not keep drawing with the page's look.
    auto& desktop = juce::Desktop::getInstance();
    // Visits every top-level desktop component and resets only call-out boxes that use this page's
    // look, leaving any other boxes alone.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
            if (&box->getLookAndFeel() == &callOutFeel)
                box->setLookAndFeel (nullptr);
    twoLineLabel.setLookAndFeel (nullptr);
}

void GalleryComponent::paint (juce::Graphics& g)
{
    // Covers the whole page with the dark background before the children draw on top of it.
    g.fillAll (juce::Colour (0xFF161616));
}

/*
 * Builds the first-run agreement box: a fixed 819 x 614 layout with a title, the read-only
 * agreement text, the automatic-update check box, a note and two buttons, all painted over a
 * composed background by its own look-and-feel. The buttons answer 0 or 1 through the box base,
 * and Answering passes the check box state to onAgreed only on 1. ShowPrivacyAgreement opens the
 * window through Boxes and keeps the choice in a shared flag. On agreement it stores the choice
 * through StoreChoice on the mouse worker before reporting true; any other answer reports false at
 * once.
 */
#include "PrivacyPolicyAlertWindow.h"

#include <Common/Interface/InterfaceFont.h>
#include <Common/Interface/Language.h>
#include <Common/Interface/SarvikAssetManager.h>
#include <Common/Logging/Logging.h>
#include <Common/Mouse/MouseWork.h>
#include <Common/Settings/AppJson.h>

#include <Controls/CustomAlertWindow.h>

namespace zov
{
namespace
{
constexpr int kWidth = PrivacyPolicyAlertWindow::kWidth, kHeight = PrivacyPolicyAlertWindow::kHeight;
const juce::Colour kLine (0xFF003345);

// Layout numbers come from the asset manager's "Privacy" section, with the fallback used when it
// has none.
float PrivacyNumber (const char* key, float fallback)
{
    return zov::sarvik::SarvikAssetManager::GetInstance()->GetLayoutNumber ("Privacy", key, fallback);
}
} // namespace

// The alert window and text area arguments are ignored: the whole composed background is drawn at
// the origin, sized to the window.
void PrivacyPolicyAlertWindow::MyLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow&,
                                                            const juce::Rectangle<int>&, juce::TextLayout&)
{
    g.drawImageAt (zov::CustomAlertWindow::ComposeBackground (kWidth, kHeight), 0, 0);
}

PrivacyPolicyAlertWindow::PrivacyPolicyAlertWindow (const juce::String& agreementFilePath,
                                                    juce::Component* associatedComponent)
    : zov::BoxWindow (TRANS ("License agreement"), {}, zov::BoxKind::Question, associatedComponent)
    , agreementFile (agreementFilePath)
    , cancelButton (TRANS ("Cancel"), false, true)
    , agreeButton (TRANS ("Agree"), true, true)
{
    // The destructor sets this back to null so nothing still refers to `feel` when that member is
    // destroyed.
    setLookAndFeel (&feel);
    const auto font = zov::sarvik::MakeInterfaceFont (14.0f);

    titleLabel.setFont (font);
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    titleLabel.setBounds (16, 16, 794, 14);
    titleLabel.setText (TRANS ("License agreement"), juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (titleLabel);

    textBox.setFont (font);
    textBox.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    textBox.setBounds (16, 62, 794, 424);
    textBox.setReadOnly (true);
    textBox.setMultiLine (true, true);
    textBox.setJustification (juce::Justification::topLeft); // read from the top, not centred
    // A missing agreement file leaves the box empty instead of failing the constructor.
    textBox.setText (agreementFile.existsAsFile() ? agreementFile.loadFileAsString() : juce::String(), false);
    textBox.setEscapeAndReturnKeysConsumed (false); // Return and Escape answer the box
    addAndMakeVisible (textBox);

    checkBox.setBounds (16, 502, 14, 14);
    // Starts checked, so agreeing without touching it turns automatic update checks on.
    checkBox.setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (checkBox);

    checkBoxCaption.setFont (font);
    checkBoxCaption.setColour (juce::Label::textColourId, juce::Colours::white);
    checkBoxCaption.setBounds (38, 502, 749, 14);
    checkBoxCaption.setText (TRANS ("Automatic check for updates of software"), juce::dontSendNotification);
    addAndMakeVisible (checkBoxCaption);

    // Only the note's height can be changed through layout numbers; the other labels stay at 14.
    noteLabel.setFont (font.withHeight (PrivacyNumber ("NoticeLabelFontSize", 14.0f)));
    noteLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    noteLabel.setBounds (16, 532, 794, 14);
    noteLabel.setText (TRANS ("By clicking \"Agree\", you agree to the above contents and the user agreement of "
                              "SARVIK Wireless Mouse K5."),
                       juce::dontSendNotification);
    // A scale of 1 keeps the note's glyphs from being squeezed horizontally to fit the 794-pixel
    // width.
    noteLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (noteLabel);

    // The two buttons sit side by side on the row below the lower separator line; only their
    // widths come from layout numbers, and the height is fixed at 36.
    cancelButton.setBounds (271, 570, (int) PrivacyNumber ("CancelButtonWidth", 130.0f), 36);
    cancelButton.SetTakesKeyboardFocus (false);
    cancelButton.onClick = [this] { Answer (0); };
    addAndMakeVisible (cancelButton);

    agreeButton.setBounds (417, 570, (int) PrivacyNumber ("OkayButtonWidth", 130.0f), 36);
    agreeButton.SetTakesKeyboardFocus (false);
    agreeButton.onClick = [this] { Answer (1); };
    addAndMakeVisible (agreeButton);

    setSize (kWidth, kHeight);
}

PrivacyPolicyAlertWindow::~PrivacyPolicyAlertWindow()
{
    setLookAndFeel (nullptr);
}

// Only answer 1 reports, and it reads the check box at the moment of answering. Cancel, Escape and
// close leave onAgreed uncalled.
void PrivacyPolicyAlertWindow::Answering (int result)
{
    if (result == 1 && onAgreed)
        onAgreed (checkBox.getToggleState());
}

// Saving happens on the mouse worker. A failed save is logged, and `then` still runs afterwards,
// so the caller is never left waiting.
void PrivacyPolicyAlertWindow::StoreChoice (bool autoCheckNewVersion, std::function<void()> then)
{
    auto& work = MouseWork::GetInstance();
    const bool posted = work.Post (
        [&work, autoCheckNewVersion, then]
        {
            if (!sarvik::ChangeAppJson ([autoCheckNewVersion] (sarvik::AppJson& app)
                                        { app.SetAutoCheckNewVersion (autoCheckNewVersion); }))
                QZ_LOG_ERROR ("The automatic update choice of the agreement was not saved in app.json");
            if (then)
                work.PostResult (then);
        });
    // When the worker takes no more jobs, `then` runs here on the caller's thread and the choice
    // is not saved.
    if (!posted && then)
        then(); // the program is ending
}

// Two 2-pixel lines: one under the title area and one above the button row.
void PrivacyPolicyAlertWindow::paint (juce::Graphics& g)
{
    juce::TextLayout layout;
    getLookAndFeel().drawAlertBox (g, *this, {}, layout);
    g.setColour (kLine);
    g.fillRect (0, 45, getWidth(), 2);
    g.fillRect (0, 562, getWidth(), 2);
}

void ShowPrivacyAgreement (std::function<void (bool)> answered)
{
    auto window = std::make_unique<PrivacyPolicyAlertWindow> (sarvik::GetPrivacyTextFile().getFullPathName(), nullptr);
    // The window moves into Boxes, so the choice lives in a shared flag that both callbacks can
    // reach. Its default of true matches the check box's initial state.
    auto choice = std::make_shared<bool> (true);
    window->onAgreed = [choice] (bool autoCheckNewVersion) { *choice = autoCheckNewVersion; };
    Boxes::Open (std::move (window), nullptr,
                 [answered = std::move (answered), choice] (int result)
                 {
                     // Any answer other than 1 reports false and stores nothing.
                     if (result != 1)
                     {
                         if (answered)
                             answered (false);
                         return;
                     }
                     // The choice is stored before `answered` hears true, so the caller finds
                     // app.json already changed.
                     PrivacyPolicyAlertWindow::StoreChoice (*choice,
                                                            [answered]
                                                            {
                                                                if (answered)
                                                                    answered (true);
                                                            });
                 });
}
} // namespace zov

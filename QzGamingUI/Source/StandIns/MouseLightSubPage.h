#pragma once

#include "Common/Sarvik/LightingEffect.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Stand-in of the lighting sub page until the lighting pages land: it loads the current
// mouse's lighting on activate and on hub channels 0, 2, 3 and 5, and writes the loaded record
// back in RestoreSavedLighting and its destructor.
class MouseLightSubPage : public juce::Component
{
public:
    MouseLightSubPage();
    ~MouseLightSubPage() override;

    void activate();
    void RestoreSavedLighting();

    void paint (juce::Graphics&) override;

private:
    void Reload();

    std::optional<zov::sarvik::LightingEffect> saved;
    juce::StringArray hubKeys;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseLightSubPage)
};

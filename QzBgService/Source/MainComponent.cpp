#include "MainComponent.h"

namespace zov::bg
{
MainComponent::MainComponent()
{
    setSize (600, 400);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colours::white);
    g.setFont (16.0f);
    g.drawText ("Hello World!", getLocalBounds(), juce::Justification::centred, true);
}
} // namespace zov::bg

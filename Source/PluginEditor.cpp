/*
 * The editor window, sized once from the processor's stored interface scale and painted as one
 * flat background colour.
 */
#include "PluginEditor.h"

namespace
{
const juce::Colour backgroundColour { 0xff0b0b0d };
}

MorkhaalAudioProcessorEditor::MorkhaalAudioProcessorEditor (MorkhaalAudioProcessor& p)
    : AudioProcessorEditor (&p), processor (p)
{
    // The stored percent is clamped to 50..200; 150 gives 1860 by 1350.
    const auto scale = juce::jlimit (50, 200, processor.uiScale.load()) / 100.0;
    setSize (juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale));
}

MorkhaalAudioProcessorEditor::~MorkhaalAudioProcessorEditor() = default;

void MorkhaalAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

juce::AudioProcessorEditor* createMorkhaalEditor (MorkhaalAudioProcessor& processor)
{
    return new MorkhaalAudioProcessorEditor (processor);
}

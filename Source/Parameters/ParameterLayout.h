#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace skarn
{

// All 528 parameters, in the order the host shows them: globals, stage
// switches, the stage blocks kind by kind, then the macro knobs.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

namespace pid
{
    // Identifiers the editor relays, one list per relay kind, in the order
    // the page builds the same lists. Together they hold every parameter once.
    juce::StringArray sliderParams();  // float parameters
    juce::StringArray comboParams();   // choice parameters
    juce::StringArray toggleParams();  // switches

    // Every identifier in createParameterLayout()'s order.
    juce::StringArray layoutIds();
} // namespace pid

} // namespace skarn

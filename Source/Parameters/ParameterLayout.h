#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Parameters/ParameterTable.h"

#include <vector>

namespace skarn
{

// All parameters, in the order the host shows them: globals, stage
// switches, the stage blocks kind by kind, then the macro knobs.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

namespace pid
{
    // How many parameters the layout declares.
    inline constexpr int numParameters = table::countParameters();

    // The default the table gives a parameter (for its instance, or its
    // band), or 0 for an identifier the table does not declare. Message
    // thread or any thread; the first call builds the index.
    float defaultValueOf (const juce::String& id);

    // Identifiers the editor relays, one list per relay kind, in the order
    // the page builds the same lists. Together they hold every parameter once.
    juce::StringArray sliderParams();  // float parameters
    juce::StringArray comboParams();   // choice parameters
    juce::StringArray toggleParams();  // switches

    // Every identifier in createParameterLayout()'s order.
    juce::StringArray layoutIds();

    // One parameter with the very numbers the layout builds it from, for
    // programs that describe the layout to others (the page's contract).
    struct Description
    {
        juce::String id;
        juce::String rowName;  // its name within its stage ("HP", "Drive")
        table::Decl decl;
        float minimum;
        float maximum;
        float defaultValue;    // value, choice index, or 1 / 0 for a switch
        float skew;            // 1 for choices and switches
        juce::String label;    // unit shown after a value
        juce::StringArray choices;
    };

    // Every parameter in createParameterLayout()'s order.
    std::vector<Description> describeLayout();
} // namespace pid

} // namespace skarn

#pragma once

#include <juce_core/juce_core.h>

#include <array>

class MorkhaalAudioProcessor;

namespace skarn
{

/** One parameter write of the macros, in the parameter's own units. */
struct MacroTarget
{
    juce::String id;
    float value = 0.0f;
};

constexpr int numMacroTargets = 17;

/** The writes the four macro knobs make, in the order they are applied.
    Each argument is a fraction of the knob's travel and is clamped to 0..1;
    a non-finite one counts as that knob's default. */
std::array<MacroTarget, numMacroTargets> macroTargets (float crunch, float body, float punch, float space);

/** Writes the 17 targets of these knob positions (fractions, as for
    macroTargets), in order, host notified. Message thread. */
void writeMacroTargets (MorkhaalAudioProcessor& processor, float crunch, float body, float punch, float space);

/** Reads Crunch, Body, Punch and Space and writes all 17 targets, host
    notified, whichever knob moved. Message thread. Answers true. */
juce::var applyMacros (MorkhaalAudioProcessor& processor);

} // namespace skarn

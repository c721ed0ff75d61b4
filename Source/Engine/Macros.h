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

/** The parameters the four macro knobs write, in the order they are applied. */
const std::array<juce::String, numMacroTargets>& macroTargetIds();

/** The values written to them, in the parameters' own units. Each argument
    is a fraction of the knob's travel and is clamped to 0..1; a non-finite
    one counts as that knob's default. Allocates nothing: the audio thread
    computes these too. */
std::array<float, numMacroTargets> macroTargetValues (float crunch, float body, float punch, float space) noexcept;

/** macroTargetIds and macroTargetValues side by side. */
std::array<MacroTarget, numMacroTargets> macroTargets (float crunch, float body, float punch, float space);

/** Writes the 17 targets of these knob positions (fractions, as for
    macroTargets), in order, host notified. Message thread. */
void writeMacroTargets (MorkhaalAudioProcessor& processor, float crunch, float body, float punch, float space);

/** Reads Crunch, Body, Punch and Space and writes all 17 targets, host
    notified, whichever knob moved. Message thread. Answers true. */
juce::var applyMacros (MorkhaalAudioProcessor& processor);

} // namespace skarn

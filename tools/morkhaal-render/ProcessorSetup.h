#pragma once

#include "Options.h"

#include <functional>

class MorkhaalAudioProcessor;

namespace morkhaal::render
{
using Warn = std::function<void (const juce::String&)>;

/** Gives the processor the sound the command line chose, in a fixed order so
    that later options win: the state block, the preset, every --set in
    order, the chain, the offline option, the oversampling. Stops at the
    first bad value. A chain text that the processor normalises to another
    chain is only warned about. */
juce::Result applySettings (MorkhaalAudioProcessor&, const Options&, const Warn& warn);

/** Sets one parameter from text in its own units. Floats must lie in their
    range; choices take an index or a choice's name, switches 0/1, on/off or
    true/false. */
juce::Result applyAssignment (MorkhaalAudioProcessor&, const ParameterAssignment&);

/** One line per parameter in layout order: identifier, name, range and
    default, separated by tabs. */
juce::String describeParameters (MorkhaalAudioProcessor&);

/** One line per preset, factory presets first: name, a tab, then "factory"
    or "user". */
juce::String describePresets();

/** A number without trailing zeros: 20000, 0.5, 2.54. */
juce::String formatNumber (double value);

/** Writes the processor's host state block to a file. */
juce::Result saveState (MorkhaalAudioProcessor&, const juce::File&);
} // namespace morkhaal::render

/*
 * Helpers that drive the audio processor in a test the way a host would. setParam converts a plain
 * value to the 0..1 range and sets it through the host-notifying path. getParam reads back the
 * plain value the processor holds. fillSine writes one sine into every channel, and process runs
 * one block with an empty MIDI buffer. setParam throws on an unknown ID, so a mistyped ID fails
 * the test instead of doing nothing.
 */
#pragma once

#include "Engine/PluginProcessor.h"
#include "Parameters/Params.h"

#include <cmath>

namespace morkhaal::test
{
/** Sets a parameter in its own units, the way a host automation would. */
inline void setParam (MorkhaalAudioProcessor& p, const juce::String& id, float plainValue)
{
    auto* param = p.parameters.getParameter (id);
    if (param == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

inline float getParam (const MorkhaalAudioProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

/** Switches every stage off, so the chain passes audio untouched. */
inline void switchAllStagesOff (MorkhaalAudioProcessor& p)
{
    for (int s = 0; s < skarn::pid::numStages; ++s)
        setParam (p, skarn::pid::switchId (s), 0.0f);
}

inline void fillSine (juce::AudioBuffer<float>& buffer, float amplitude, double frequency, double sampleRate, int startSample = 0)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (startSample + i) / sampleRate));
}

inline void process (MorkhaalAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}
} // namespace morkhaal::test

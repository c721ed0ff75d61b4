#pragma once

#include "Options.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace morkhaal::render
{
/** Opens a WAV, AIFF or FLAC file for reading. Fails with a one-line reason
    when the file is missing, unreadable, in another format or has a channel
    count the processor cannot take. */
juce::Result openInput (const juce::File& file, std::unique_ptr<juce::AudioFormatReader>& reader);

/** Bits per sample of the output: 16, 24 or 32 (32 meaning float). Without a
    choice the input's depth is kept where WAV can hold it losslessly; 8-bit
    input is widened to 16 and 32-bit integer input is written as float. */
int outputBitsFor (OutputBits choice, const juce::AudioFormatReader& input);

/** A WAV file written under a temporary name in the target's folder and moved
    over the target only by commit(), so the target name never holds a partial
    file. Destroying an uncommitted file deletes the temporary. */
class WavOutput
{
public:
    ~WavOutput();

    static juce::Result create (const juce::File& target, double sampleRate, int numChannels, int bits,
                                std::unique_ptr<WavOutput>& result);

    /** Appends samples [start, start + numSamples) of the buffer. Integer
        formats round to the nearest step and clip at full scale, which keeps
        a sample read from a file of the same depth exactly as it was. */
    juce::Result write (const juce::AudioBuffer<float>& buffer, int start, int numSamples);

    juce::Result commit();

private:
    WavOutput (const juce::File& target, int numChannels, int bits);

    juce::File target;
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    int numChannels;
    int bits;
    juce::int64 framesWritten = 0;
    std::vector<std::vector<int>> scratch;  // quantised samples, one vector per channel

    JUCE_DECLARE_NON_COPYABLE (WavOutput)
};

/** Writes bytes to a file through a temporary in the same folder. */
juce::Result writeFileAtomically (const juce::File& target, const juce::MemoryBlock& data);

/** Fails unless `target` could be created: its folder exists and is not a
    file. Checked before any work so a bad output fails fast. */
juce::Result checkWritableTarget (const juce::File& target);
} // namespace morkhaal::render

#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>

class MorkhaalAudioProcessor;

namespace morkhaal::render
{
class WavOutput;

/** What the processor reports for the settings it was prepared with. */
struct Timing
{
    double sampleRate = 0.0;
    int latencySamples = 0;
    double tailSeconds = 0.0;
};

struct RenderChoices
{
    bool tail = false;
    bool compensateLatency = false;
};

/** Runs files through one processor, offline and in fixed-size blocks. */
class Renderer
{
public:
    using ProgressCallback = std::function<void (juce::int64 done, juce::int64 total)>;

    Renderer (MorkhaalAudioProcessor&, int blockSize);

    /** Sets the processor up for a file's rate and channel count (1 or 2).

        A host-side preparation starts the gain and mix ramps at unity and
        gliding to their settings over 20 ms; a render must start at the
        settings instead. So the processor runs that long on silence, which
        also makes it report its latency, and then has its stage and
        oversampler states cleared: the file starts on a clean processor
        whose ramps already sit at their targets. */
    juce::Result prepare (double sampleRate, int numChannels, Timing& timing);

    /** Renders the whole input into `output` with the timing prepare() gave.
        The output holds as many samples as the input, plus the tail when
        asked for; with compensation the first `latency` processed samples
        are dropped and the input is followed by as much silence, so the
        output still ends where it should. */
    juce::Result render (juce::AudioFormatReader& input, WavOutput& output, const Timing& timing,
                         const RenderChoices& choices, const ProgressCallback& progress,
                         const std::atomic<bool>& cancelled);

private:
    /** A transport that plays from the start of the file. */
    struct Timeline final : juce::AudioPlayHead
    {
        double sampleRate = 48000.0;
        juce::int64 samples = 0;

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            info.setTimeInSamples (samples);
            info.setTimeInSeconds ((double) samples / sampleRate);
            return info;
        }
    };

    MorkhaalAudioProcessor& processor;
    Timeline timeline;
    int blockSize;
    int numChannels = 2;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
} // namespace morkhaal::render

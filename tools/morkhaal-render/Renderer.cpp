/*
 * Drives the processor through an audio file offline. prepare sets the bus layout, rate and block
 * size, runs a pre-roll on silence and records latency and tail in Timing. render then feeds the
 * input block by block, padding with silence for the tail and the latency, and writes only the
 * samples after the latency skip.
 */
#include "Renderer.h"

#include "AudioFiles.h"
#include "Engine/PluginProcessor.h"

#include <cmath>

namespace morkhaal::render
{
Renderer::Renderer (MorkhaalAudioProcessor& p, int size) : processor (p), blockSize (size) {}

juce::Result Renderer::prepare (double sampleRate, int channels, Timing& timing)
{
    numChannels = channels;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor.setBusesLayout (layout))
        return juce::Result::fail ("the processor does not take " + juce::String (channels) + " channels");

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    buffer.setSize (channels, blockSize);

    // One sample beyond the ramp length, which is floor(20 ms) samples.
    const auto preRoll = (int) std::ceil (0.02 * sampleRate) + 1;
    for (int done = 0; done < preRoll; done += blockSize)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    // The latency report normally waits for the message loop.
    processor.handleUpdateNowIfNeeded();
    processor.releaseResources();

    timing.sampleRate = sampleRate;
    // Read after the forced update, so it matches the settings applied.
    timing.latencySamples = processor.getLatencySamples();
    timing.tailSeconds = processor.getTailLengthSeconds();
    return juce::Result::ok();
}

juce::Result Renderer::render (juce::AudioFormatReader& input, WavOutput& output, const Timing& timing,
                               const RenderChoices& choices, const ProgressCallback& progress,
                               const std::atomic<bool>& cancelled)
{
    const auto inputLength = input.lengthInSamples;
    const auto tailLength = choices.tail ? (juce::int64) std::ceil (timing.tailSeconds * timing.sampleRate) : 0;
    const auto skip = choices.compensateLatency ? (juce::int64) timing.latencySamples : 0;
    // For example, 1000 input samples with a latency of 64, compensation on and no tail give a
    // total of 1064. The first block writes from offset 64, which leaves 1000 output samples.
    const auto total = inputLength + tailLength + skip;

    // The file starts at position zero of a playing timeline. With the
    // latency made up for, the processor runs that far ahead of it, from
    // before zero, as in a host that compensates: its LFOs then sit where
    // such a host's export puts them.
    timeline.sampleRate = timing.sampleRate;
    processor.setPlayHead (&timeline);
    struct Detach
    {
        MorkhaalAudioProcessor& p;
        // Restores the play head on every return, including cancellation and read or write
        // failures.
        ~Detach() { p.setPlayHead (nullptr); }
    } detach { processor };

    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        // Negative during the first blocks when compensating: in the example above the timeline
        // starts at -64.
        timeline.samples = position - skip;
        if (cancelled.load())
            return juce::Result::fail ("interrupted");

        const auto n = (int) juce::jmin ((juce::int64) blockSize, total - position);
        auto* const* channels = buffer.getArrayOfWritePointers();
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::clear (channels[c], n);

        // Clamped to 0 through n. Past the input's end nothing is read, and the cleared buffer
        // feeds silence.
        const auto readable = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, inputLength - position);
        if (readable > 0 && ! input.read (channels, numChannels, position, readable))
            return juce::Result::fail ("reading the input failed");

        // A view over the work buffer's first n samples, so a short last block is processed at its
        // own length.
        juce::AudioBuffer<float> block (channels, numChannels, 0, n);
        processor.processBlock (block, midi);

        const auto first = juce::jmax (position, skip);
        if (first < position + n)
            if (auto r = output.write (block, (int) (first - position), (int) (position + n - first)); r.failed())
                return r;

        if (progress)
            progress (position + n, total);
    }
    return juce::Result::ok();
}
} // namespace morkhaal::render

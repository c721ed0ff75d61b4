#pragma once

// What the host tests share: loading the built bundles through JUCE's
// hosting classes, reaching the plug-in's own state inside each format's
// wrapping, test signals, and the checks every rendered block must pass.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace morkhaal::host
{
enum class Format
{
    vst3,
    lv2
};

juce::String formatName (Format format);

//==============================================================================
/** A fresh instance of the built plug-in, created on the message thread as a
    host would. Returns null and fills `error` on failure. */
std::unique_ptr<juce::AudioPluginInstance> openInstance (Format format, double sampleRate, int blockSize,
                                                         juce::String& error);

/** How many instances of the format this process has opened so far. */
int instancesOpened (Format format);

/** Drops the format manager and the loaded modules' descriptions; called
    once before JUCE shuts down. */
void closeHosting();

//==============================================================================
/** The plug-in's own state XML, found inside the block the hosted instance
    returned (the VST3 host wraps it in XML and Base64, the LV2 host in a
    Turtle document). Null, with `error` filled, if it cannot be found. */
std::unique_ptr<juce::XmlElement> pluginStateXml (Format format, const juce::MemoryBlock& hostState,
                                                  juce::String& error);

/** The host state block with the plug-in's own XML replaced by `xml`, every
    other byte of the wrapping kept. Empty, with `error` filled, on failure. */
juce::MemoryBlock withPluginStateXml (Format format, const juce::MemoryBlock& hostState,
                                      const juce::XmlElement& xml, juce::String& error);

/** The "chain" root attribute of the instance's current state, or a text
    starting with "<" that says why there is none. */
juce::String chainOf (Format format, juce::AudioPluginInstance& instance);

//==============================================================================
/** A loud, realistic drum signal: kicks whose pitch falls from 150 to 50 Hz,
    with a click and a little noise, peaking at `peakDb` dBFS. */
juce::AudioBuffer<float> makeKicks (double sampleRate, int numChannels, int numSamples, float peakDb);

/** Processes one block in place the way JUCE's own player does: under the
    instance's callback lock, silence while it is suspended. */
void processHosted (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& block);

/** Processes `audio` in place in consecutive blocks whose lengths cycle
    through `blockSizes`. `beforeBlock`, if given, runs before every block
    with its start and length; `afterBlock` after it with the processed
    block. */
void renderInPlace (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& audio,
                    const std::vector<int>& blockSizes,
                    const std::function<void (int start, int length)>& beforeBlock = {},
                    const std::function<void (const juce::AudioBuffer<float>& block, int start)>& afterBlock = {});

//==============================================================================
/** Accumulates what the plug-in put out: non-finite samples and samples above
    the ceiling in force for the block they came from. */
class OutputCheck
{
public:
    void add (const juce::AudioBuffer<float>& block, juce::int64 position, float ceilingDb);

    bool passed() const noexcept { return nonFinite == 0 && overCeiling == 0; }
    juce::int64 samplesSeen() const noexcept { return seen; }
    float peakDb() const noexcept { return juce::Decibels::gainToDecibels (peak, -200.0f); }

    /** One line for a failure message. */
    juce::String describe() const;

private:
    juce::int64 seen = 0, nonFinite = 0, overCeiling = 0;
    juce::int64 firstNonFinite = -1, firstOver = -1;
    float worstOverDb = -1000.0f, worstOverCeilingDb = 0.0f, peak = 0.0f;
};

/** The first sample where two renders differ, or -1; `maxDifference` gets the
    largest difference seen. */
juce::int64 firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                             float& maxDifference);

//==============================================================================
// The output ceiling, a level in dBFS: a linear range of -12 to 0 dB.
constexpr float ceilingMinDb = -12.0f;
constexpr float ceilingMaxDb = 0.0f;
constexpr float ceilingDefaultDb = -0.3f;

/** The one hosted parameter with this exact name, or null. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);

/** The ceiling in dBFS that a normalised value of the ceiling parameter means. */
float ceilingDbFromNormalised (float normalised) noexcept;

/** Every hosted parameter except the format's bypass switch: a bypassed
    effect hands its input through, beyond the reach of its own ceiling. */
std::vector<juce::AudioProcessorParameter*> automatableParameters (juce::AudioPluginInstance& instance);

/** Every hosted parameter's normalised value, in index order. */
std::vector<float> parameterValues (juce::AudioPluginInstance& instance);
} // namespace morkhaal::host

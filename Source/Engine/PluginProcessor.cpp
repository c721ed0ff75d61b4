#include "Engine/PluginProcessor.h"
#include "Engine/StateKeys.h"

#include "DSP/AntiAliasing.h"
#include "DSP/Designs.h"
#include "DSP/NonFinite.h"
#include "Parameters/ParameterReader.h"
#include "Parameters/Params.h"
#include "Parameters/ParameterLayout.h"
#include "Engine/StagePool.h"
#include "Engine/UpdateStatus.h"

#include <cmath>
#include <limits>

namespace
{
using skarn::dsp::readParameter;

float peakLevel (const float* const* channels, int numChannels, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        peak = juce::jmax (peak, skarn::dsp::peakMagnitude (channels[c], numSamples));
    return peak;
}

float toDb (float peak) noexcept
{
    return peak > 0.0f ? juce::jmax (20.0f * std::log10 (peak), -100.0f) : -100.0f;
}
} // namespace

//==============================================================================
MorkhaalAudioProcessor::MorkhaalAudioProcessor (EditorFactory factory)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, skarn::state::root, skarn::createParameterLayout()),
      stages (std::make_unique<skarn::StagePool>()),
      updateStatus (std::make_shared<skarn::UpdateStatus>()),
      editorFactory (factory)
{
    const auto defaultChain = skarn::defaultChainOrder();
    for (auto& slot : chainSlots)
        slot.write (defaultChain);
    chainCopy = defaultChain;
    audioChain = defaultChain;

    // The preset folders are made by the first save, not here: every host
    // scan and every command-line run constructs a processor.
    bindParameters();
}

MorkhaalAudioProcessor::~MorkhaalAudioProcessor()
{
    // A check still waiting for the network is stopped, not waited for: a
    // host destroying the processor must not hang on a slow server.
    updateStatus->abandon();
    cancelPendingUpdate();
}

void MorkhaalAudioProcessor::bindParameters()
{
    const auto ids = skarn::pid::layoutIds();
    jassert (ids.size() == numParameters);

    for (int i = 0; i < numParameters && i < ids.size(); ++i)
        boundParameters[(size_t) i] = parameters.getRawParameterValue (ids[i]);

    const skarn::dsp::ParameterLookup lookup = [this] (const juce::String& id) { return parameters.getRawParameterValue (id); };

    globals.inputGain = lookup (skarn::pid::inputGain);
    globals.outputGain = lookup (skarn::pid::outputGain);
    globals.dryWet = lookup (skarn::pid::dryWet);
    globals.oversample = lookup (skarn::pid::oversample);
    globals.autoGain = lookup (skarn::pid::autoGain);
    globals.ceiling = lookup (skarn::pid::ceiling);

    stages->bind (lookup);
}

//==============================================================================
void MorkhaalAudioProcessor::runStage (int stage, float* const* channels, int numChannels, int numSamples) noexcept
{
    stages->run (stage, channels, numChannels, numSamples);
}

void MorkhaalAudioProcessor::readTransferCurve (int stage, std::vector<float>& out) const
{
    stages->readTransferCurve (stage, out);
}

bool MorkhaalAudioProcessor::readResponseCurve (int stage, std::vector<float>& out) const
{
    return stages->readResponseCurve (stage, out);
}

skarn::StageDisplay MorkhaalAudioProcessor::getStageDisplay (int stage) const noexcept
{
    return stages->displayOf (stage);
}

//==============================================================================
juce::String MorkhaalAudioProcessor::getCurrentPresetName() const
{
    const juce::ScopedLock sl (presetNameLock);
    return currentPresetName;
}

void MorkhaalAudioProcessor::setCurrentPresetName (const juce::String& name)
{
    const juce::ScopedLock sl (presetNameLock);
    currentPresetName = name;
}

//==============================================================================
bool MorkhaalAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

double MorkhaalAudioProcessor::getTailLengthSeconds() const
{
    return stages->tailSeconds();
}

juce::String MorkhaalAudioProcessor::getLatestVersion() const
{
    return updateStatus->getLatestVersion();
}

juce::AudioProcessorEditor* MorkhaalAudioProcessor::createEditor()
{
    return editorFactory != nullptr ? editorFactory (*this) : nullptr;
}

//==============================================================================
int MorkhaalAudioProcessor::permittedOversampling (double sampleRate) noexcept
{
    for (int index = 3; index > 0; --index)
        if (sampleRate * oversamplingFactor (index) <= 1.0e6)
            return index;
    return 0;
}

double MorkhaalAudioProcessor::getProcessingRate() const noexcept
{
    return currentSampleRate * oversamplingFactor (juce::jmax (0, activeOversampling));
}

void MorkhaalAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    currentSampleRate = sampleRate;
    currentBlockSize = juce::jmax (1, maximumBlockSize);
    const auto numChannels = juce::jmax (1, getTotalNumOutputChannels());

    for (size_t slot = 0; slot < oversamplers.size(); ++slot)
    {
        auto os = std::make_unique<juce::dsp::Oversampling<float>> (
            (size_t) numChannels, slot + 1,
            juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
            true, false);
        os->initProcessing ((size_t) currentBlockSize);
        os->reset();
        oversamplers[slot] = std::move (os);
    }

    int longestLatency = 0;
    for (int index = 1; index <= (int) oversamplers.size(); ++index)
        for (const auto smoothCurves : { false, true })
            longestLatency = juce::jmax (longestLatency, latencyOf (index, smoothCurves));
    dryDelay.prepare (numChannels, longestLatency);
    dryDelay.setCrossfadeLength ((int) (skarn::ChainFade::fadeSeconds * sampleRate + 0.5));
    latencyPad.prepare (numChannels, longestLatency);
    latencyPad.setDelay (0);
    reportedLatency = -1;

    stages->prepare (sampleRate, numChannels, currentBlockSize);
    analyser.prepare (sampleRate);

    if (dryBuffer.getNumChannels() != numChannels || dryBuffer.getNumSamples() != currentBlockSize)
        dryBuffer.setSize (numChannels, currentBlockSize);
    dryBuffer.clear();

    for (auto* ramp : { &inputGainRamp, &outputGainRamp, &mixRamp })
    {
        ramp->reset (sampleRate, gainRampSeconds);
        ramp->setCurrentAndTargetValue (1.0f);
    }

    ceilingRamp.reset (sampleRate, gainRampSeconds);
    ceilingPrimed = false;

    activeOversampling = -1;
    renderingOffline = isNonRealtime();
    timelineFollowed = false;
    lfoAlignPending.reset();

    // The host hears the latency now, before the first block: a VST3 host
    // takes a new one only by restarting the plug-in, and an offline export
    // that starts before the plug-in ever played would be out of step.
    // Changes while playing still travel through the asynchronous update.
    setLatencySamples (chooseOversampling().latency);

    // A fresh start plays the current setting and chain at once, without
    // dipping or fading them in.
    settingSwapsSeen = settingSwapRequests.load();
    audioChain = getPublishedChain();
    chainFade.jumpTo (audioChain);
}

void MorkhaalAudioProcessor::releaseResources()
{
    stages->reset();
    timelineFollowed = false;
    dryDelay.reset();
    latencyPad.reset();
    audioChain = getPublishedChain();
    chainFade.jumpTo (audioChain);
    for (auto& os : oversamplers)
        if (os != nullptr)
            os->reset();
}

//==============================================================================
void MorkhaalAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    programs.audioRan();

    const auto numSamples = buffer.getNumSamples();
    for (auto c = getTotalNumInputChannels(); c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, numSamples);

    const auto numChannels = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    if (numChannels < 1 || numSamples < 1)
        return;

    // An infinite or NaN sample from upstream would settle in every filter,
    // delay line and oversampler it reaches and silence the plug-in until the
    // host prepares it again. It becomes one silent sample instead. The input
    // meter's pass over the block finds it.
    float inputPeak = 0.0f;
    if (! buffer.hasBeenCleared())
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* samples = buffer.getWritePointer (c);
            auto peak = skarn::dsp::peakMagnitude (samples, numSamples);
            if (! (peak < std::numeric_limits<float>::infinity()))
            {
                skarn::dsp::zeroNonFinite (samples, numSamples);
                peak = skarn::dsp::peakMagnitude (samples, numSamples);
            }
            inputPeak = juce::jmax (inputPeak, peak);
        }
    }

    // Stop before the chain if prepareToPlay never ran: there is nothing to
    // oversample with, and passing the input through is the safest answer.
    if (oversamplers[0] == nullptr)
        return;

    inputLevelDb.store (toDb (inputPeak), std::memory_order_relaxed);
    followTimeline (numSamples);

    // A host may hand over more samples than it announced; the oversamplers
    // and the stages are sized for the announced maximum, so longer blocks are
    // processed in pieces of that size.
    float outputPeak = 0.0f;
    bool anyClipped = false;
    for (int start = 0; start < numSamples; start += currentBlockSize)
    {
        const auto length = juce::jmin (currentBlockSize, numSamples - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), numChannels, start, length);
        processChunk (piece, numChannels, outputPeak, anyClipped);
    }

    clipped.store (anyClipped, std::memory_order_relaxed);
    outputLevelDb.store (toDb (outputPeak), std::memory_order_relaxed);
}

void MorkhaalAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int numChannels,
                                           float& outputPeak, bool& anyClipped) noexcept
{
    const auto n = buffer.getNumSamples();

    // Every stage refreshes its settings each block, in the chain or not, so
    // a stage put into the chain later starts with current settings.
    if (! holdSettingsForSwap (n))
        applySettings();
    if (lfoAlignPending.has_value())
    {
        stages->alignLfos (*lfoAlignPending);
        lfoAlignPending.reset();
    }
    stages->setAntiAliasing (antiAliasing.load (std::memory_order_relaxed));
    updateRampTargets();

    // Input gain: one ramp value per sample index, shared by all channels.
    for (int i = 0; i < n; ++i)
    {
        const auto g = inputGainRamp.getNextValue();
        for (int c = 0; c < numChannels; ++c)
            buffer.getWritePointer (c)[i] *= g;
    }

    // The dry path is the signal after input gain, held back by the latency
    // the host is told about, so that it meets the wet path in step.
    if (dryBuffer.getNumChannels() < numChannels || dryBuffer.getNumSamples() < n)
        dryBuffer.setSize (numChannels, n, false, false, true);
    dryDelay.process (buffer.getArrayOfReadPointers(), dryBuffer.getArrayOfWritePointers(), numChannels, n);

    if (activeOversampling <= 0)
    {
        runChain (buffer.getArrayOfWritePointers(), numChannels, n);
    }
    else
    {
        auto& os = *oversamplers[(size_t) activeOversampling - 1];
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) n);
        auto up = os.processSamplesUp (block);

        const auto upChannels = juce::jmin (numChannels, maxProcessedChannels);
        float* upPointers[maxProcessedChannels] {};
        for (int c = 0; c < upChannels; ++c)
            upPointers[c] = up.getChannelPointer ((size_t) c);

        runChain (upPointers, upChannels, (int) up.getNumSamples());
        os.processSamplesDown (block);
    }

    // Finite input can still overflow inside the chain (stacked boosts, a
    // gain pushed past the float range). Whatever came out non-finite has
    // poisoned the stages it passed; they start again from silence.
    bool chainFinite = true;
    for (int c = 0; c < numChannels; ++c)
        chainFinite = skarn::dsp::allFinite (buffer.getReadPointer (c), n) && chainFinite;
    if (! chainFinite)
        recoverFromNonFiniteChain (buffer, numChannels);

    applyOutputStage (buffer, numChannels, anyClipped);

    if (latencyPad.getDelay() > 0)
    {
        // The dry copy is spent by now; it holds the delayed output on its way back.
        latencyPad.process (buffer.getArrayOfReadPointers(), dryBuffer.getArrayOfWritePointers(), numChannels, n);
        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom (c, 0, dryBuffer, c, 0, n);
    }

    outputPeak = juce::jmax (outputPeak, peakLevel (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), n));

    analyser.push (buffer.getArrayOfReadPointers(), numChannels, n);
}

void MorkhaalAudioProcessor::followTimeline (int numSamples) noexcept
{
    // The LFOs run freely from their last reset. While the host plays and
    // says where its timeline is, a block that does not start where the last
    // one ended (playback starting, a jump, a loop, an export after any
    // pre-roll) puts them where the timeline says, so an export sounds the
    // same whatever came before it. A timeline that runs on is left alone:
    // realigning every block would step the LFOs whenever their rate moves.
    // Positions before zero count too: a host that makes up for the latency
    // runs the plug-in ahead of its timeline, from before zero.
    const auto* head = getPlayHead();
    const auto position = head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    const auto seconds = position.hasValue() && position->getIsPlaying() ? position->getTimeInSeconds()
                                                                         : juce::Optional<double>();
    if (! seconds.hasValue() || ! std::isfinite (*seconds))
    {
        timelineFollowed = false;
        return;
    }

    if (! timelineFollowed || std::abs (*seconds - timelineExpected) > 0.5 / currentSampleRate)
        lfoAlignPending = *seconds;
    timelineFollowed = true;
    timelineExpected = *seconds + numSamples / currentSampleRate;
}

void MorkhaalAudioProcessor::recoverFromNonFiniteChain (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    for (const auto* chain : { &chainFade.getRunning(), &chainFade.getPending() })
        for (int i = 0; i < chain->count; ++i)
            stages->resetStage (chain->stages[(size_t) i]);

    if (activeOversampling > 0)
        oversamplers[(size_t) activeOversampling - 1]->reset();

    for (int c = 0; c < numChannels; ++c)
        skarn::dsp::zeroNonFinite (buffer.getWritePointer (c), buffer.getNumSamples());
}

MorkhaalAudioProcessor::OversamplingChoice MorkhaalAudioProcessor::chooseOversampling() const noexcept
{
    const auto requested = juce::jlimit (0, 3, juce::roundToInt (juce::jlimit (-1.0f, 4.0f, readParameter (globals.oversample))));
    const auto permitted = permittedOversampling (currentSampleRate);
    const auto offlineOption = offlineQuality.load (std::memory_order_relaxed);

    // The curves' half sample counts whenever the setting is on, whatever the
    // chain holds: a chain edit must not change the latency the host knows.
    const auto smoothCurves = antiAliasing.load (std::memory_order_relaxed);

    OversamplingChoice choice;
    choice.index = offlineOption && isNonRealtime() ? offlineOversampling (currentSampleRate)
                                                    : juce::jmin (requested, permitted);

    // With the offline option on, every mode reports the offline render's
    // latency: the realtime path is padded up to it.
    choice.ownLatency = latencyOf (choice.index, smoothCurves);
    choice.latency = offlineOption ? juce::jmax (choice.ownLatency, latencyOf (offlineOversampling (currentSampleRate), smoothCurves))
                                   : choice.ownLatency;
    return choice;
}

void MorkhaalAudioProcessor::applyOversamplingChoice (const OversamplingChoice& choice) noexcept
{
    const auto [index, ownLatency, latency] = choice;

    if (index == activeOversampling && latency == reportedLatency)
        return;

    // A new factor while audio runs restarts every stage at another rate:
    // the wet signal dips first and the factor changes at silence, the dry
    // copy gliding to its new delay meanwhile. After a preparation, and when
    // the host starts or ends an offline render (a render starts afresh and
    // must not begin with a fade), it changes at once.
    const auto offline = isNonRealtime();
    const auto running = activeOversampling >= 0 && offline == renderingOffline;
    renderingOffline = offline;
    if (running && index != activeOversampling && ! chainFade.isSilent())
    {
        chainFade.dip();
        return;
    }

    if (index != activeOversampling)
    {
        activeOversampling = index;
        stages->setProcessingRate (currentSampleRate * oversamplingFactor (index));
        chainFade.setProcessingRate (currentSampleRate * oversamplingFactor (index));

        // An oversampler taken up again still holds the last samples it saw,
        // however long ago (a host switching to an offline render without
        // preparing again brings back the 8x one): it starts from silence,
        // as after a preparation, so two renders in a row agree.
        if (index > 0)
            oversamplers[(size_t) index - 1]->reset();
    }

    if (running)
        dryDelay.glideToDelay (ownLatency);
    else
        dryDelay.setDelay (ownLatency);
    if (latencyPad.getDelay() != latency - ownLatency)
    {
        latencyPad.reset();
        latencyPad.setDelay (latency - ownLatency);
    }

    reportedLatency = latency;
    pendingLatency.store (latency);
    triggerAsyncUpdate();
}

int MorkhaalAudioProcessor::latencyOf (int oversamplingIndex, bool smoothCurves) const noexcept
{
    // The half-band filters' latency is fractional; the host takes whole
    // samples. Anti-aliased curves add half a sample at the processing rate,
    // counted once before the rounding; each further curve stage in series
    // and each curve of second order (Hard Clip, Rectify, Diode and Fold;
    // Wave Fold, Wrap and Asymmetric) add half a sample more each, left out (an
    // eighth of a host sample at 4x). Without oversampling
    // that half sample is left out rather than rounded up to a whole one.
    const auto* os = oversamplingIndex > 0 ? oversamplers[(size_t) oversamplingIndex - 1].get() : nullptr;
    const auto filters = os != nullptr ? (double) os->getLatencyInSamples() : 0.0;
    const auto curves = smoothCurves && os != nullptr ? skarn::dsp::adaa::firstOrderDelay / oversamplingFactor (oversamplingIndex) : 0.0;
    return juce::roundToInt (filters + curves);
}

void MorkhaalAudioProcessor::updateRampTargets() noexcept
{
    inputGainRamp.setTargetValue (juce::Decibels::decibelsToGain (readParameter (globals.inputGain)));
    outputGainRamp.setTargetValue (juce::Decibels::decibelsToGain (readParameter (globals.outputGain)));
    mixRamp.setTargetValue (juce::jlimit (0.0f, 1.0f, readParameter (globals.dryWet) * 0.01f));
}

void MorkhaalAudioProcessor::runChain (float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto slot = juce::jlimit (0, 3, publishedSlot.load (std::memory_order_acquire));
    chainSlots[(size_t) slot].tryRead (audioChain);

    // A new order takes over under a short fade of the wet signal rather
    // than between two samples.
    chainFade.offer (audioChain);
    chainFade.process (channels, numChannels, numSamples,
                       [this] (const skarn::ChainOrder& chain, float* const* piece, int pieceChannels, int pieceSamples)
                       {
                           for (int i = 0; i < chain.count; ++i)
                               runStage (chain.stages[(size_t) i], piece, pieceChannels, pieceSamples);
                       });
}

float MorkhaalAudioProcessor::ceilingLimit() const noexcept
{
    return skarn::dsp::gainFromDecibels (juce::jlimit (-12.0f, 0.0f, readParameter (globals.ceiling)));
}

void MorkhaalAudioProcessor::applyOutputStage (juce::AudioBuffer<float>& buffer, int numChannels, bool& anyClipped) noexcept
{
    // A raised ceiling glides up. A lowered one holds at once, and so does
    // the first after a preparation: a limit gliding down from an older one
    // would let the signal through louder than the ceiling set, which a hard
    // ceiling must never do.
    const auto ceiling = ceilingLimit();
    if (ceilingPrimed && ceiling >= ceilingRamp.getCurrentValue())
        ceilingRamp.setTargetValue (ceiling);
    else
        ceilingRamp.setCurrentAndTargetValue (ceiling);
    ceilingPrimed = true;

    const bool ceilingMoves = ceilingRamp.isSmoothing();
    const auto limit = ceilingRamp.getTargetValue();
    const auto channels = juce::jmin (numChannels, maxProcessedChannels);

    float* wet[maxProcessedChannels] {};
    const float* dry[maxProcessedChannels] {};
    for (int c = 0; c < channels; ++c)
    {
        wet[c] = buffer.getWritePointer (c);
        dry[c] = dryBuffer.getReadPointer (c);
    }

    // Instantiated twice so that a steady ceiling, the usual case, keeps its
    // limit out of the per-sample work.
    const auto run = [&] (auto ceilingGlides)
    {
        auto lim = limit;
        bool limited = false;
        for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
        {
            const auto m = mixRamp.getNextValue();
            const auto o = outputGainRamp.getNextValue();
            if constexpr (decltype (ceilingGlides)::value)
                lim = ceilingRamp.getNextValue();

            for (int c = 0; c < channels; ++c)
            {
                auto y = o * (m * wet[c][i] + (1.0f - m) * dry[c][i]);

                if (y > lim)
                {
                    y = lim;
                    limited = true;
                }
                else if (y < -lim)
                {
                    y = -lim;
                    limited = true;
                }
                else if (std::isnan (y))
                {
                    // A NaN would pass every comparison above and reach the host.
                    y = 0.0f;
                }

                wet[c][i] = y;
            }
        }
        return limited;
    };

    const bool limited = ceilingMoves ? run (std::true_type {}) : run (std::false_type {});

    anyClipped = anyClipped || limited;
}

void MorkhaalAudioProcessor::handleAsyncUpdate()
{
    const auto latency = pendingLatency.exchange (-1);
    if (latency >= 0)
        setLatencySamples (latency);
}


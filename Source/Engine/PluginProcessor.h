#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "Engine/AbSlots.h"
#include "Engine/ChainFade.h"
#include "Engine/ChainOrder.h"
#include "Engine/DryDelay.h"
#include "Engine/EditHistory.h"
#include "Engine/MacroAutomation.h"
#include "Engine/StageDisplay.h"
#include "Presets/HostPrograms.h"
#include "DSP/SeqLockSnapshot.h"
#include "DSP/Analyser.h"
#include "Parameters/ParameterLayout.h"
#include "Parameters/ParameterReader.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace skarn
{
class StagePool;
class UpdateStatus;

namespace dsp
{
class ParametricEQ;
class DistortionStage;
class WaveShaperStage;
class ClipStage;
class FilterStage;
class ReverbStage;
} // namespace dsp
} // namespace skarn

/** The plug-in's audio engine: parameters, the stage pool, the chain and the
    fixed signal path around it (input gain, dry copy, optional oversampling,
    chain, blend, output gain, ceiling).

    Threads: processBlock runs on the audio thread and never locks or
    allocates; the chain and the editor settings are handed over through
    atomics; everything else belongs to the message thread, except the state
    functions, which a host may call from any thread.
*/
class MorkhaalAudioProcessor : public juce::AudioProcessor,
                               public juce::AsyncUpdater
{
public:
    static constexpr int numParameters = skarn::pid::numParameters;
    static constexpr int maxProcessedChannels = 8;

    /** Builds the editor for a processor. The engine has none of its own:
        the plug-in's entry point passes its editor in, while programs built
        on the engine alone pass nothing and have no editor. */
    using EditorFactory = juce::AudioProcessorEditor* (*) (MorkhaalAudioProcessor&);

    explicit MorkhaalAudioProcessor (EditorFactory editorFactory = nullptr);
    ~MorkhaalAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Morkhaal"; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    double getTailLengthSeconds() const override;

    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    bool hasEditor() const override { return editorFactory != nullptr; }
    juce::AudioProcessorEditor* createEditor() override;

    // The factory presets, offered to the host as its programs.
    int getNumPrograms() override { return skarn::HostPrograms::count(); }
    int getCurrentProgram() override { return programs.current(); }
    void setCurrentProgram (int index) override { programs.choose (index); }
    const juce::String getProgramName (int index) override { return skarn::HostPrograms::name (index); }
    void changeProgramName (int, const juce::String&) override {}
    skarn::HostPrograms& getHostPrograms() noexcept { return programs; }

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void handleAsyncUpdate() override;

    //==============================================================================
    // Stage chain. setChainOrder may be called from any thread but the audio
    // thread; the audio thread picks the change up at its next block.
    void setChainOrder (const juce::String& text);
    juce::String getChainOrder() const;
    void resetChainOrder();

    /** The chain record the audio thread reads at its next block. */
    skarn::ChainOrder getPublishedChain() const noexcept
    {
        return chainSlots[(size_t) juce::jlimit (0, 3, publishedSlot.load (std::memory_order_acquire))].read();
    }

    /** Processes one chain entry in place at the current processing rate. */
    void runStage (int stage, float* const* channels, int numChannels, int numSamples) noexcept;

    // The display's reads of the stages and the analyser are safe from the
    // message thread while audio runs.

    /** Which pictures the display draws for a catalogue position. */
    skarn::StageDisplay getStageDisplay (int stage) const noexcept;

    /** The transfer curve of a distortion, shaper or clip stage (any other
        position reads as a straight line). */
    void readTransferCurve (int stage, std::vector<float>& out) const;

    /** The frequency response of a stage that shows one (EQ, filter, clip),
        in dB at the display's grid; false for any other position. */
    bool readResponseCurve (int stage, std::vector<float>& out) const;

    skarn::dsp::Analyser& getAnalyser() noexcept { return analyser; }

    //==============================================================================
    // Oversampling: index 0 = off, 1 = 2x, 2 = 4x, 3 = 8x.
    static int oversamplingFactor (int index) noexcept { return 1 << juce::jlimit (0, 3, index); }

    /** The highest index whose processing rate stays at or below 1 MHz. */
    static int permittedOversampling (double sampleRate) noexcept;

    int getActiveOversampling() const noexcept { return activeOversampling; }
    double getProcessingRate() const noexcept;

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    // Written by the audio thread once per block, read by the editor.
    std::atomic<float> inputLevelDb { -100.0f };
    std::atomic<float> outputLevelDb { -100.0f };
    std::atomic<bool> clipped { false };

    // Editor settings that travel with the plug-in state.
    std::atomic<bool> easyMode { true };
    std::atomic<int> uiScale { 100 };
    std::atomic<bool> updateCheck { true };
    std::atomic<int> selectedStage { 0 };

    /** When the host renders offline, the chain runs at 8x whatever the
        oversampling parameter says. While it is on, the host is told the
        8x latency in realtime too, so a render lines up without the host
        having to take a new latency in the middle of it. */
    std::atomic<bool> offlineQuality { false };

    /** Antiderivative anti-aliasing of the distortion, shaper and clip
        curves. On in a new instance; a session saved without it (every one
        before it existed) restores it off, so it renders as it always did.
        Presets leave it as it is: it is the instance's quality, not a sound. */
    std::atomic<bool> antiAliasing { true };

    /** The oversampling index an offline render uses at this rate with the
        option on: 8x, or the most the 1 MHz limit allows. */
    static int offlineOversampling (double sampleRate) noexcept { return permittedOversampling (sampleRate); }

    /** Held while the parameter tree's state is copied or replaced, so that a
        host's state calls on another thread never meet a half-written tree. */
    juce::CriticalSection& getStateLock() const noexcept { return chainLock; }

    juce::String getCurrentPresetName() const;
    void setCurrentPresetName (const juce::String& name);

    /** The host rate of the last preparation (44100 before the first). */
    double getCurrentSampleRate() const noexcept { return currentSampleRate; }

    //==============================================================================
    // Update check: the editor starts one when it opens, if updateCheck
    // allows it; here is what it leaves behind. The newer version it found,
    // or empty. Any thread.
    juce::String getLatestVersion() const;
    const std::shared_ptr<skarn::UpdateStatus>& getUpdateStatus() const noexcept { return updateStatus; }

    /** Applies the macros host automation has moved and holds them off while
        a preset or a state is loaded. */
    skarn::MacroAutomation& getMacroAutomation() noexcept { return macroAutomation; }

    /** Raw value pointer of a parameter, in layout order; null if missing. */
    std::atomic<float>* boundParameter (int layoutIndex) const noexcept
    {
        return juce::isPositiveAndBelow (layoutIndex, numParameters) ? boundParameters[(size_t) layoutIndex] : nullptr;
    }

    //==============================================================================
    // What the user does in the editor: undo and redo, and two settings to
    // compare. Message thread (a state restore clears and refills them).
    skarn::EditHistory& getEditHistory() noexcept { return editHistory; }
    skarn::AbSlots& getAbSlots() noexcept { return abSlots; }

    /** Marks a whole setting changing at once (a preset load, a restore, an
        A/B switch, an undo), from its first write to its last. The audio
        fades the wet signal out under the setting it has, keeps it silent
        while the change is being written, then fades the new setting in:
        it never plays a half-written one, whatever the audio thread does
        in between. A mark left open longer than maxSettingChangeSeconds is
        given up, so a lost end cannot mute the plug-in. Any thread. */
    void beginSettingChange() noexcept
    {
        settingChangesOpen.fetch_add (1);
        settingSwapRequests.fetch_add (1);
    }

    void endSettingChange() noexcept { settingChangesOpen.fetch_sub (1); }

    static constexpr double maxSettingChangeSeconds = 1.0;

    /** beginSettingChange and endSettingChange for the life of the object. */
    class SettingChange
    {
    public:
        explicit SettingChange (MorkhaalAudioProcessor& p) : processor (p) { processor.beginSettingChange(); }
        ~SettingChange() { processor.endSettingChange(); }

    private:
        MorkhaalAudioProcessor& processor;
        JUCE_DECLARE_NON_COPYABLE (SettingChange)
    };

private:
    void bindParameters();
    void reportRestoredValuesExactly();
    bool holdSettingsForSwap (int numSamples) noexcept;
    void applySettings() noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer, int numChannels, float& outputPeak, bool& anyClipped) noexcept;
    struct OversamplingChoice
    {
        int index = 0, ownLatency = 0, latency = 0;
    };
    /** What the parameters, the rate and the offline option ask for now. */
    OversamplingChoice chooseOversampling() const noexcept;
    void applyOversamplingChoice (const OversamplingChoice& choice) noexcept;
    int latencyOf (int oversamplingIndex, bool smoothCurves) const noexcept;
    void updateRampTargets() noexcept;
    void runChain (float* const* channels, int numChannels, int numSamples) noexcept;
    void recoverFromNonFiniteChain (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
    void applyOutputStage (juce::AudioBuffer<float>& buffer, int numChannels, bool& anyClipped) noexcept;
    float ceilingLimit() const noexcept;

    std::array<std::atomic<float>*, numParameters> boundParameters {};

    struct GlobalParameters
    {
        skarn::dsp::BoundParameter inputGain, outputGain, dryWet, oversample, autoGain, ceiling;
    } globals;

    // Every stage of the catalogue, in the chain or not. Built with the
    // processor; its display reads are the getters above.
    const std::unique_ptr<skarn::StagePool> stages;
    skarn::dsp::Analyser analyser;

    // Oversamplers for 2x, 4x and 8x; built by prepareToPlay.
    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, 3> oversamplers;
    int activeOversampling = 2;
    bool renderingOffline = false; // the host's offline flag as the last block found it

    // Where the host's timeline was expected next (seconds), while it plays;
    // a block that starts elsewhere aligns the LFOs with it.
    void followTimeline (int numSamples) noexcept;
    double timelineExpected = 0.0;
    bool timelineFollowed = false;
    std::optional<double> lfoAlignPending; // where the timeline puts the LFOs at the next block
    bool autoGainEnabled = true;

    juce::AudioBuffer<float> dryBuffer;
    skarn::DryDelay dryDelay;
    // Holds the output back by what the offline option adds to the latency
    // the host is told; zero without it.
    skarn::DryDelay latencyPad;
    int reportedLatency = -1;
    // The global gains, the dry/wet mix and the ceiling's limit glide to a
    // new setting over gainRampSeconds.
    static constexpr double gainRampSeconds = 0.02;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGainRamp, outputGainRamp, mixRamp, ceilingRamp;
    bool ceilingPrimed = false;

    double currentSampleRate = 44100.0;
    int currentBlockSize = 512;

    std::atomic<int> pendingLatency { -1 };

    // Chain hand-over: the audio thread copies chainSlots[publishedSlot] at the
    // start of each block. A slot is rewritten only after three further
    // publications; should a burst of changes come round to the slot while it
    // is being copied, the copy fails its version check and the audio thread
    // keeps running the chain of its previous block, never a torn one.
    std::array<skarn::dsp::SeqLockSnapshot<skarn::ChainOrder>, 4> chainSlots;
    skarn::ChainOrder audioChain; // the audio thread's copy of the latest publication
    skarn::ChainFade chainFade;   // what the audio thread runs, fading between orders
    std::atomic<int> publishedSlot { 0 };
    int nextSlot = 1;
    // Guards chainCopy and orders our writes to the parameter tree's state
    // against the state functions, which a host may call on any thread.
    mutable juce::CriticalSection chainLock;
    skarn::ChainOrder chainCopy;

    // After the parameters, so that it stops listening to them before they go.
    skarn::MacroAutomation macroAutomation { *this };

    // Message-thread edits; the audio thread only sees the two counters of
    // whole-setting changes: how many were begun, and how many are open.
    skarn::EditHistory editHistory { *this };
    skarn::AbSlots abSlots { *this, editHistory };
    std::atomic<unsigned> settingSwapRequests { 0 };
    std::atomic<int> settingChangesOpen { 0 };
    unsigned settingSwapsSeen = 0;
    int settingChangeHeldSamples = 0;

    juce::CriticalSection presetNameLock;
    juce::String currentPresetName { "Init" };

    skarn::HostPrograms programs { *this };

    // Shared with a running check's thread, which may outlive the processor.
    std::shared_ptr<skarn::UpdateStatus> updateStatus;

    const EditorFactory editorFactory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorkhaalAudioProcessor)
};

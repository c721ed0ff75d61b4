#include "Engine/PluginProcessor.h"

#include "Engine/StagePool.h"
#include "Parameters/ParameterReader.h"

//==============================================================================
// Audio thread: a whole setting changing at once (a preset load, a restore,
// an A/B switch, an undo) is taken under a dip of the wet signal. The stages
// keep their old settings while it fades out and for as long as the change
// is still being written, and take the new ones at silence, so switches,
// types and the oversampling, which have no glide of their own, change
// unheard.
bool MorkhaalAudioProcessor::holdSettingsForSwap (int numSamples) noexcept
{
    const auto swaps = settingSwapRequests.load();
    auto open = settingChangesOpen.load() > 0;

    if (open)
    {
        settingChangeHeldSamples += numSamples;
        if (settingChangeHeldSamples > (int) (maxSettingChangeSeconds * currentSampleRate))
            open = false;
    }
    else
    {
        settingChangeHeldSamples = 0;
    }

    if (swaps != settingSwapsSeen || open)
    {
        settingSwapsSeen = swaps;
        chainFade.dip();
    }

    chainFade.holdSilence (open);
    return open || chainFade.holdsSettings();
}

void MorkhaalAudioProcessor::applySettings() noexcept
{
    // Read everything first, then make sure no whole-setting change began
    // meanwhile: its first values may be among those just read. If one did,
    // nothing read is used; the dip starts here and the stages keep what
    // they have until the change is written.
    const auto swapsBefore = settingSwapsSeen;
    macroAutomation.applyOnAudioThread();
    const auto choice = chooseOversampling();
    const auto autoGain = skarn::dsp::readSwitch (globals.autoGain);
    stages->readSettings (autoGain);

    std::atomic_thread_fence (std::memory_order_seq_cst);
    if (settingSwapRequests.load() != swapsBefore || settingChangesOpen.load() > 0)
    {
        chainFade.dip();
        return;
    }

    autoGainEnabled = autoGain;
    applyOversamplingChoice (choice);

    // Stages that are heard fade a switch or a type change against their
    // input; at the bottom of a dip everything changes at once.
    std::uint32_t heard = 0;
    for (const auto* chain : { &chainFade.getRunning(), &chainFade.getPending() })
        for (int i = 0; i < chain->count; ++i)
            heard |= 1u << (unsigned) chain->stages[(size_t) i];
    stages->commitSettings (heard, chainFade.isSilent());
}

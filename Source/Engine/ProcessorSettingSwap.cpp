#include "Engine/PluginProcessor.h"

//==============================================================================
// Audio thread: a whole setting changing at once (an A/B switch, an undo) is
// taken under a dip of the wet signal. The stages keep their old settings
// while it fades out and take the new ones at silence, so switches, types and
// the oversampling, which have no glide of their own, change unheard.
bool MorkhaalAudioProcessor::holdSettingsForSwap() noexcept
{
    const auto swaps = settingSwapRequests.load (std::memory_order_acquire);
    if (swaps != settingSwapsSeen)
    {
        settingSwapsSeen = swaps;
        chainFade.dip();
    }
    return chainFade.holdsSettings();
}

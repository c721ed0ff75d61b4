#pragma once

#include <juce_core/juce_core.h>

/** The names inside a saved session and a preset file. Sessions and presets
    written by every earlier build use them, so they never change; new keys
    are additions that older builds skip. */
namespace skarn::state
{
/** The parameter tree's root element. */
inline const juce::Identifier root { "MORKHAAL" };

// Root attributes.
inline const juce::Identifier uiMode { "uiMode" };
inline const juce::Identifier uiScale { "uiScale" };
inline const juce::Identifier updateCheck { "updateCheck" };
inline const juce::Identifier presetName { "presetName" };
inline const juce::Identifier stage { "stage" };
inline const juce::Identifier chain { "chain" };
/** Written only while on, so a state with the option off is the same block
    as before the option existed, and an older build's state reads as off. */
inline const juce::Identifier offlineQuality { "offlineQuality" };
/** Anti-aliased curves. Written only while on, for the same reason: every
    state saved before the setting existed reads as off and sounds as it did. */
inline const juce::Identifier antiAliasing { "antiAlias" };

// One parameter's record.
inline const juce::Identifier param { "PARAM" };
inline const juce::Identifier id { "id" };
inline const juce::Identifier value { "value" };

// The two compared settings: <AB shown="A|B"><SLOT name=...>...</SLOT></AB>.
inline const juce::Identifier abSlots { "AB" };
inline const juce::Identifier shownSlot { "shown" };
inline const juce::Identifier slot { "SLOT" };
inline const juce::Identifier slotName { "name" };
} // namespace skarn::state

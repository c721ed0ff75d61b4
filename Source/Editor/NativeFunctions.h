#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "Engine/PluginProcessor.h"

#include <functional>
#include <vector>

/** The functions the page calls by name through the web view. Each takes the
    page's argument list, looks only at its first element (an empty list
    changes nothing and only reports) and returns the answer the page's
    promise resolves with. All of them run on the message thread. */
namespace skarn::native
{
using Args = juce::Array<juce::var>;

/** Numbers for the page; NaN and infinities become 0. */
juce::var arrayOf (const float* values, size_t count);

template <typename Container>
juce::var arrayOf (const Container& values)
{
    return arrayOf (values.data(), (size_t) values.size());
}

/** A bridge value read as an integer: numbers truncate toward zero (and
    saturate at the int range; NaN reads as 0), texts give their leading
    integer. */
int readInt (const juce::var& value);

/** Levels, the clip flag and the display data of the stage at the first
    argument's position (the selected stage without one). */
juce::var getFrame (MorkhaalAudioProcessor&, const Args&);

/** The settings the page starts from. */
juce::var getSettings (MorkhaalAudioProcessor&, const Args&);

/** Applies a chain text; answers the normalised chain now in use. */
juce::var setChain (MorkhaalAudioProcessor&, const Args&);

/** Remembers the stage on screen (clamped to 0..31); answers it. */
juce::var setStage (MorkhaalAudioProcessor&, const Args&);

juce::var setEasyMode (MorkhaalAudioProcessor&, const Args&);

/** Stores the editor size (50..200 %) and resizes `editor` to match, when
    one is given; answers the stored percentage. */
juce::var setUIScale (MorkhaalAudioProcessor&, juce::Component* editor, const Args&);

/** Stores the user's permission; starts and stops nothing. */
juce::var setUpdateCheck (MorkhaalAudioProcessor&, const Args&);

/** Whether an offline render runs the chain at 8x; answers the setting. */
juce::var setOfflineQuality (MorkhaalAudioProcessor&, const Args&);

/** Whether the distortion, shaper and clip curves are anti-aliased; answers the setting. */
juce::var setAntiAlias (MorkhaalAudioProcessor&, const Args&);

/** Opens website + "/account.php" in the system's browser; nothing without
    a usable site address. Always answers true. */
juce::var openAccountPage (const Args&, const juce::String& website);

juce::var applyMacros (MorkhaalAudioProcessor&, const Args&);
juce::var loadPreset (MorkhaalAudioProcessor&, const Args&);
juce::var savePreset (MorkhaalAudioProcessor&, const Args&);
juce::var deletePreset (MorkhaalAudioProcessor&, const Args&);

/** Where the history and the A/B slots stand: "undo" and "redo" (whether
    there is a step to take back or do again), "slot" ("A" or "B"). The
    answer of getEdits and of the functions below. */
juce::var editState (MorkhaalAudioProcessor&);
juce::var getEdits (MorkhaalAudioProcessor&, const Args&);

/** The page marks where one edit of the user's begins and ends (a whole
    drag, a typed value, a click); what changed in between is one undo step.
    Both answer editState. */
juce::var beginEdit (MorkhaalAudioProcessor&, const Args&);
juce::var endEdit (MorkhaalAudioProcessor&, const Args&);

/** Take back or do again one step; showSlot shows "A" or "B", copySlot puts
    the slot on show into the other. Each answers editState with "presets",
    the preset list object, which carries the chain and the preset name. */
juce::var undo (MorkhaalAudioProcessor&, const Args&);
juce::var redo (MorkhaalAudioProcessor&, const Args&);
juce::var showSlot (MorkhaalAudioProcessor&, const Args&);
juce::var copySlot (MorkhaalAudioProcessor&, const Args&);

/** Every function above under its page name, in a fixed order. `editor` is
    the component setUIScale resizes; both must outlive the web view.
    `frameRequested`, when given, is called before every getFrame answer. */
juce::WebBrowserComponent::Options withNativeFunctions (juce::WebBrowserComponent::Options options,
                                                        juce::Component& editor,
                                                        MorkhaalAudioProcessor& processor,
                                                        std::function<void()> frameRequested = {});
} // namespace skarn::native

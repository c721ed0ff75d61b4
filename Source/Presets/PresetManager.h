#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class MorkhaalAudioProcessor;

namespace skarn
{

/** One row of the preset list the page shows. */
struct PresetEntry
{
    juce::String name;
    bool factory = false;
    juce::String category;
};

/** Sets a parameter to a value in its own units, through the parameter's
    range (clamped, skewed; a choice or switch runs over its indices) and
    with the host notified. An unknown identifier or a non-finite value
    changes nothing; returns whether a parameter was set. */
bool setParameterValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& id, float plainValue);

/** Returns every parameter of the processor to its default, host notified. */
void resetParametersToDefaults (MorkhaalAudioProcessor& processor);

/** The factory library and the user's preset files, as one list.

    Everything here runs on the message thread. The three operations always
    answer with the preset list object and never report an error: the page
    learns what happened from "current" and from the list.
*/
struct PresetManager
{
    static constexpr const char* fileExtension = ".skarnpreset";

    /** Documents / "Tessel Works" / "Morkhaal". */
    static juce::File getRootFolder();

    /** The "Presets" child of the root, where user presets live. */
    static juce::File getPresetFolder();

    /** Creates the "Presets" folder and any missing parents. */
    static bool ensureFoldersExist();

    /** A preset name as a file-name stem: legal characters only, at most 64
        characters, no white space at either end. May be empty. */
    static juce::String sanitise (const juce::String& name);

    /** The user preset file for a name: always directly inside the "Presets"
        folder, whatever the name holds. */
    static juce::File fileForPreset (const juce::String& name);

    /** Factory presets in library order, then the user's files sorted by
        name ignoring case. */
    static std::vector<PresetEntry> listPresets();

    /** { current, chain, presets: [ { name, factory, category } ], folder }. */
    static juce::var presetInfoFor (MorkhaalAudioProcessor& processor);

    /** Loads the factory preset of that name, or else the user file. A
        missing, unreadable or foreign file changes nothing. The host hears
        of a program change either way. */
    static void applyPreset (MorkhaalAudioProcessor& processor, const juce::String& name);

    /** applyPreset, answered with the preset list object. */
    static juce::var loadPreset (MorkhaalAudioProcessor& processor, const juce::String& name);

    /** Writes the current state as the user preset of that name, unless the
        name sanitises to nothing or to a factory name. The new file is
        complete on disk before it replaces an old one, so a failed save
        leaves every file and the current name as they were. */
    static juce::var savePreset (MorkhaalAudioProcessor& processor, const juce::String& name);

    /** Deletes the user preset file of that name; factory names are
        protected. Deleting the current preset makes "Init" current. */
    static juce::var deletePreset (MorkhaalAudioProcessor& processor, const juce::String& name);

    // The same operations as the page calls them: the name is the first
    // argument read as text, and an empty argument list only answers.
    static juce::var loadPreset (MorkhaalAudioProcessor& processor, const juce::Array<juce::var>& args);
    static juce::var savePreset (MorkhaalAudioProcessor& processor, const juce::Array<juce::var>& args);
    static juce::var deletePreset (MorkhaalAudioProcessor& processor, const juce::Array<juce::var>& args);
};

} // namespace skarn

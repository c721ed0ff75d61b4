#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class MorkhaalAudioProcessor;

namespace skarn
{
/** A complete sound as the user hears it: every parameter (normalised, in
    the processor's parameter order), the chain and the preset name it goes
    by. What an undo step restores and what an A/B slot holds. */
struct Setting
{
    std::vector<float> values;
    juce::String chain;
    juce::String presetName;

    bool isEmpty() const noexcept { return values.empty(); }
    bool operator== (const Setting& other) const noexcept;
    bool operator!= (const Setting& other) const noexcept { return ! (*this == other); }
};

/** What one step changed: only the parameters that moved, so that taking it
    back leaves alone what host automation did to the others meanwhile. */
struct SettingChange
{
    struct Value
    {
        int index = 0;
        float before = 0.0f, after = 0.0f;
    };

    std::vector<Value> values;
    bool chainChanged = false, nameChanged = false;
    juce::String chainBefore, chainAfter, nameBefore, nameAfter;

    bool isEmpty() const noexcept { return values.empty() && ! chainChanged && ! nameChanged; }
};

/** The processor's setting now. Message thread. */
Setting captureSetting (MorkhaalAudioProcessor&);

SettingChange changeBetween (const Setting& before, const Setting& after);

/** Moves the processor to `setting`: every parameter that differs (as a
    host-visible change), the chain and the preset name. The audio takes the
    new setting under a short dip of the wet signal. Message thread. */
void applySetting (MorkhaalAudioProcessor&, const Setting& setting);

/** Applies one side of a change: its `before` values when `backwards`. */
void applyChange (MorkhaalAudioProcessor&, const SettingChange& change, bool backwards);

/** A setting as an XML element of the given tag: the chain and the preset
    name as attributes, one PARAM child (id, plain value) per parameter, as
    the parameter tree writes its own records. */
std::unique_ptr<juce::XmlElement> settingToXml (MorkhaalAudioProcessor&, const Setting&, const juce::String& tag);

/** A parameter record whose value cannot be read as a finite number (JUCE
    writes "nan" for a parameter a host once automated with NaN) loses its
    value, so the parameter tree gives that parameter its default instead of
    passing NaN on to the host, the stages and every later undo step. */
void dropUnreadableValues (juce::ValueTree& parameterTree);

/** Reads what settingToXml wrote. A parameter without a record takes its
    default, a chain-less element the default chain. */
Setting settingFromXml (MorkhaalAudioProcessor&, const juce::XmlElement&);
} // namespace skarn

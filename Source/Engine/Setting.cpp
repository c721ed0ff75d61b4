/*
 * Snapshots the processor's whole setting, diffs two snapshots and plays the result forwards or
 * backwards. A snapshot holds each parameter's normalised value in getParameters order, along with
 * the chain text and the preset name. applySetting captures the live setting, diffs it against the
 * target and applies only what differs, each difference as one host-visible gesture. Settings also
 * go to and from XML as plain values keyed by parameter ID, so records are matched by ID rather
 * than by position. Missing or non-finite values fall back to parameter defaults.
 */
#include "Engine/Setting.h"
#include "Engine/StateKeys.h"

#include "Engine/PluginProcessor.h"

#include <cmath>
#include <limits>
#include <unordered_map>

namespace skarn
{
namespace
{
const juce::Identifier& chainAttribute = skarn::state::chain;
const juce::Identifier& presetNameAttribute = skarn::state::presetName;
const juce::Identifier& paramTag = skarn::state::param;
const juce::Identifier& idAttribute = skarn::state::id;
const juce::Identifier& valueAttribute = skarn::state::value;

// Returns nullptr both for a parameter that is not ranged and for an index past the end, because
// juce::Array's [] returns a null element there.
juce::RangedAudioParameter* parameterAt (MorkhaalAudioProcessor& p, int index)
{
    return dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]);
}

// One host-visible change: the host records it as a move of the user's.
void setNormalised (juce::RangedAudioParameter& parameter, float value)
{
    // An unchanged value is skipped, so the host records no gesture for it.
    if (juce::exactlyEqual (parameter.getValue(), value))
        return;
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}
} // namespace

bool Setting::operator== (const Setting& other) const noexcept
{
    return values == other.values && chain == other.chain && presetName == other.presetName;
}

// The position in values is the parameter's identity, so two Settings compare correctly only when
// they were taken from the same parameter list.
Setting captureSetting (MorkhaalAudioProcessor& p)
{
    Setting s;
    const auto& all = p.getParameters();
    s.values.reserve ((size_t) all.size());
    for (auto* parameter : all)
        s.values.push_back (parameter->getValue());
    s.chain = p.getChainOrder();
    s.presetName = p.getCurrentPresetName();
    return s;
}

// Only the first min(before, after) values are compared. With 120 values before and 118 after, the
// last two are ignored. Chain and name are kept in both directions even when unchanged, and the
// flags decide whether they are applied.
SettingChange changeBetween (const Setting& before, const Setting& after)
{
    SettingChange change;
    const auto count = juce::jmin (before.values.size(), after.values.size());
    for (size_t i = 0; i < count; ++i)
        if (! juce::exactlyEqual (before.values[i], after.values[i]))
            change.values.push_back ({ (int) i, before.values[i], after.values[i] });

    change.chainChanged = before.chain != after.chain;
    change.chainBefore = before.chain;
    change.chainAfter = after.chain;
    change.nameChanged = before.presetName != after.presetName;
    change.nameBefore = before.presetName;
    change.nameAfter = after.presetName;
    return change;
}

// backwards picks each before value, which undoes a change made forwards. All parameter values are
// written first, then the chain, then the name. wholeChange spans all three, so the audio side
// treats them as one change.
void applyChange (MorkhaalAudioProcessor& p, const SettingChange& change, bool backwards)
{
    // The macro knobs come back together with the values they wrote; they
    // must not write again over what is being restored.
    const MacroAutomation::Hold holdMacros (p.getMacroAutomation());
    const MorkhaalAudioProcessor::SettingChange wholeChange (p);

    for (const auto& v : change.values)
        if (auto* parameter = parameterAt (p, v.index))
            setNormalised (*parameter, backwards ? v.before : v.after);

    if (change.chainChanged)
        p.setChainOrder (backwards ? change.chainBefore : change.chainAfter);
    if (change.nameChanged)
        p.setCurrentPresetName (backwards ? change.nameBefore : change.nameAfter);
}

void applySetting (MorkhaalAudioProcessor& p, const Setting& setting)
{
    applyChange (p, changeBetween (captureSetting (p), setting), false);
}

// Only direct children are checked. A value that reads as NaN or infinity loses its attribute
// rather than reaching replaceState, and children without the attribute are left as they are.
void dropUnreadableValues (juce::ValueTree& parameterTree)
{
    for (auto child : parameterTree)
        if (child.hasProperty (valueAttribute) && ! std::isfinite ((float) child[valueAttribute]))
            child.removeProperty (valueAttribute, nullptr);
}

// Each record stores the plain, denormalised value with its parameter ID. Indices that give no
// ranged parameter produce no record.
std::unique_ptr<juce::XmlElement> settingToXml (MorkhaalAudioProcessor& p, const Setting& setting, const juce::String& tag)
{
    auto xml = std::make_unique<juce::XmlElement> (tag);
    xml->setAttribute (chainAttribute, setting.chain);
    xml->setAttribute (presetNameAttribute, setting.presetName);

    for (int i = 0; i < (int) setting.values.size(); ++i)
    {
        if (auto* parameter = parameterAt (p, i))
        {
            auto* record = xml->createNewChildElement (paramTag.toString());
            record->setAttribute (idAttribute, parameter->getParameterID());
            record->setAttribute (valueAttribute, (double) parameter->convertFrom0to1 (setting.values[(size_t) i]));
        }
    }
    return xml;
}

Setting settingFromXml (MorkhaalAudioProcessor& p, const juce::XmlElement& xml)
{
    Setting s;
    const auto& all = p.getParameters();

    // Maps ID to plain value. A later record with the same ID overwrites an earlier one, and a
    // missing or unparsable value becomes NaN and is dropped.
    std::unordered_map<juce::String, float> plain;
    for (auto* record : xml.getChildWithTagNameIterator (paramTag.toString()))
    {
        const auto value = record->getDoubleAttribute (valueAttribute, std::numeric_limits<double>::quiet_NaN());
        if (std::isfinite (value))
            plain[record->getStringAttribute (idAttribute)] = (float) value;
    }

    s.values.reserve ((size_t) all.size());
    for (int i = 0; i < all.size(); ++i)
    {
        auto* parameter = parameterAt (p, i);
        if (parameter == nullptr)
        {
            s.values.push_back (all[i]->getDefaultValue());
            continue;
        }
        const auto found = plain.find (parameter->getParameterID());
        // A parameter with no usable record gets its default, so a partial XML still yields a
        // full-length Setting.
        s.values.push_back (found != plain.end() ? parameter->convertTo0to1 (found->second) : parameter->getDefaultValue());
    }

    // Normalised the way the live chain would be.
    s.chain = chainOrderToText (xml.hasAttribute (chainAttribute) ? parseChainOrder (xml.getStringAttribute (chainAttribute))
                                                                   : defaultChainOrder());
    // When the attribute is absent, the preset name falls back to "Init".
    s.presetName = xml.getStringAttribute (presetNameAttribute, "Init");
    return s;
}
} // namespace skarn

/*
 * Applies parsed options to a Morkhaal processor and produces the text the queries print.
 * applySettings is the entry point. It loads a state block, then a preset, then each --set through
 * applyAssignment, then the chain, offline and anti-aliasing options, and finally the
 * oversampling, stopping at the first failure. applyAssignment turns text into a plain value
 * according to the parameter's kind before normalising it. rangeText, defaultText and formatNumber
 * share one wording, so error messages and --list-params describe ranges alike.
 */
#include "ProcessorSetup.h"

#include "AudioFiles.h"
#include "Engine/ChainOrder.h"
#include "Presets/FactoryPresets.h"
#include "Parameters/ParameterLayout.h"
#include "Engine/PluginProcessor.h"
#include "Presets/PresetManager.h"
#include "Parameters/Params.h"

#include <cmath>
#include <cstdlib>

namespace morkhaal::render
{
namespace
{
juce::Result fail (const juce::String& message) { return juce::Result::fail (message); }

/** A decimal number and nothing else: "1e3" and " 2.5 " pass, "2.5dB",
    "nan" and "inf" do not. */
bool parseNumber (const juce::String& text, double& value)
{
    // strtod must consume the whole trimmed string: for "2.5dB" it stops at 'd' and the end check
    // fails. strtod does parse "nan" and "inf", which isfinite then refuses.
    const auto utf8 = text.trim().toStdString();
    if (utf8.empty())
        return false;
    char* end = nullptr;
    value = std::strtod (utf8.c_str(), &end);
    return end == utf8.c_str() + utf8.size() && std::isfinite (value);
}

juce::String choiceList (const juce::StringArray& choices) { return choices.joinIntoString (", "); }

juce::String rangeText (const juce::RangedAudioParameter& param)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&param))
        return "0 to " + juce::String (choice->choices.size() - 1) + " (" + choiceList (choice->choices) + ")";
    if (dynamic_cast<const juce::AudioParameterBool*> (&param) != nullptr)
        return "0 to 1 (off, on)";

    const auto& range = param.getNormalisableRange();
    // Other parameters show their plain range, with the label appended when there is one.
    auto text = formatNumber (range.start) + " to " + formatNumber (range.end);
    if (param.getLabel().isNotEmpty())
        text << " " << param.getLabel();
    return text;
}

juce::String defaultText (const juce::RangedAudioParameter& param)
{
    // The default is stored normalised. Converting it back gives the value in the units --set
    // takes, and for a choice the rounded value picks the name shown.
    const auto plain = param.convertFrom0to1 (param.getDefaultValue());
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&param))
        return formatNumber (plain) + " (" + choice->choices[juce::roundToInt (plain)] + ")";
    if (dynamic_cast<const juce::AudioParameterBool*> (&param) != nullptr)
        return plain > 0.5f ? "1 (on)" : "0 (off)";
    return formatNumber (plain);
}

/** The plain value of `text` for a choice or switch, or an error. */
juce::Result readIndexed (const juce::RangedAudioParameter& param, const juce::String& id, const juce::String& text,
                          const juce::StringArray& names, float& plain)
{
    const auto outOfRange = fail (id + " = " + text + " is out of range: " + rangeText (param));

    // A name match is tried first, ignoring case, so for a switch "On" gives 1.
    for (int i = 0; i < names.size(); ++i)
        if (text.equalsIgnoreCase (names[i]))
        {
            plain = (float) i;
            return juce::Result::ok();
        }

    double number = 0.0;
    if (! parseNumber (text, number))
        return outOfRange;
    // Only whole numbers from 0 to size - 1 pass: "2.0" passes as 2, while "1.5" and "-1" get the
    // range message.
    if (! juce::exactlyEqual (number, std::round (number)) || number < 0.0 || number > names.size() - 1)
        return outOfRange;
    plain = (float) number;
    return juce::Result::ok();
}

juce::Result loadState (MorkhaalAudioProcessor& p, const juce::File& file)
{
    if (! file.existsAsFile())
        return fail ("state file \"" + file.getFullPathName() + "\" does not exist");

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return fail ("cannot read state file \"" + file.getFullPathName() + "\"");

    // The processor ignores a block it cannot use without saying so; a
    // command line should say so instead of rendering with the defaults.
    // Checked as the processor reads it: magic, length, XML, root tag.
    const auto* bytes = static_cast<const char*> (data.getData());
    const auto size = data.getSize();
    std::unique_ptr<juce::XmlElement> xml;
    // The block must hold the eight-byte header and at least one byte more. The first four bytes
    // must match the processor's marker, and the next four give the declared XML length, read
    // little-endian.
    if (size > 8 && juce::ByteOrder::littleEndianInt (bytes) == 0x21324356)
    {
        const auto declared = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
        if (declared > 0)
            xml = juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int) juce::jmin (declared, size - 8)));
    }
    // The root tag must name the processor's parameter state type, compared ignoring case.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (p.parameters.state.getType().toString()))
        return fail ("\"" + file.getFullPathName() + "\" is not a Morkhaal state block");

    // The whole block is handed over, header included, once it has passed the checks above.
    p.setStateInformation (data.getData(), (int) size);
    return juce::Result::ok();
}

juce::Result loadPreset (MorkhaalAudioProcessor& p, const juce::String& name)
{
    const auto isFactory = skarn::findFactory (name) != nullptr;
    const auto file = skarn::PresetManager::fileForPreset (name);
    // A name is accepted when it is a factory preset or a preset file exists for it. The file test
    // alone would turn factory presets away.
    if (! isFactory && ! file.existsAsFile())
        return fail ("unknown preset \"" + name + "\" (see --list-presets)");

    // Loading reports nothing; only a successful load names the preset
    // current, and no preset can be named with this character.
    p.setCurrentPresetName (juce::String::charToString (0x01));
    skarn::PresetManager::loadPreset (p, name);
    if (p.getCurrentPresetName() != name)
        return fail ("preset file \"" + file.getFullPathName() + "\" is not a Morkhaal preset");
    return juce::Result::ok();
}

juce::Result applyChain (MorkhaalAudioProcessor& p, const juce::String& text, const Warn& warn)
{
    // Always succeeds; a normalised chain only produces a warning through the callback.
    p.setChainOrder (text);
    const auto used = p.getChainOrder();

    // White space is not a difference; anything else (a dropped duplicate or
    // out-of-range position, EQ 1 moved to the front) is worth a warning.
    if (used != text.removeCharacters (" \t\r\n"))
        warn ("chain \"" + text + "\" runs as " + used);
    return juce::Result::ok();
}
} // namespace

juce::String formatNumber (double v)
{
    // Whole values under a billion in magnitude print as integers, so 20000.0 gives "20000".
    if (std::abs (v) < 1.0e9 && juce::exactlyEqual (v, std::round (v)))
        return juce::String ((juce::int64) std::llround (v));
    auto text = juce::String (v, 6);
    // Otherwise the six decimals are trimmed: 2.54 prints as "2.540000" and loses four zeros. The
    // '.' test stops trimming at the point, so 1e9 gives "1000000000" and keeps the integer's
    // zeros.
    while (text.containsChar ('.') && (text.endsWithChar ('0') || text.endsWithChar ('.')))
        text = text.dropLastCharacters (1);
    return text;
}

juce::Result applyAssignment (MorkhaalAudioProcessor& p, const ParameterAssignment& assignment)
{
    const auto& id = assignment.id;
    // Lookup is by exact identifier. A case-insensitive match against the layout only suggests the
    // right spelling.
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.parameters.getParameter (id));
    if (param == nullptr)
    {
        for (const auto& known : skarn::pid::layoutIds())
            if (known.equalsIgnoreCase (id))
                return fail ("unknown parameter " + id + " (did you mean " + known + "?)");
        return fail ("unknown parameter " + id + " (see --list-params)");
    }

    const auto& text = assignment.value;
    float plain = 0.0f;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
    {
        if (auto r = readIndexed (*param, id, text, choice->choices, plain); r.failed())
            return r;
    }
    else if (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr)
    {
        // Switches take true or on and false directly. "off", "0" and "1" go through readIndexed
        // with the names off and on.
        if (text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("on"))
            plain = 1.0f;
        else if (text.equalsIgnoreCase ("false"))
            plain = 0.0f;
        else if (auto r = readIndexed (*param, id, text, { "off", "on" }, plain); r.failed())
            return r;
    }
    else
    {
        double number = 0.0;
        if (! parseNumber (text, number))
            return fail (id + " = \"" + text + "\" is not a number");
        const auto& range = param->getNormalisableRange();
        // Continuous values are checked in plain units against the range ends, both inclusive.
        if (number < range.start || number > range.end)
            return fail (id + " = " + text + " is out of range: " + rangeText (*param));
        plain = (float) number;
    }

    // Every kind of parameter ends here: the plain value is normalised and set as a host change
    // would be.
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
    return juce::Result::ok();
}

juce::Result applySettings (MorkhaalAudioProcessor& p, const Options& options, const Warn& warn)
{
    if (options.stateFile.isNotEmpty())
        if (auto r = loadState (p, resolvePath (options.stateFile)); r.failed())
            return r;

    if (options.preset.isNotEmpty())
        if (auto r = loadPreset (p, options.preset); r.failed())
            return r;

    for (const auto& assignment : options.assignments)
    {
        // Assignments are applied one at a time, so when the same id is given twice the later
        // value wins.
        if (auto r = applyAssignment (p, assignment); r.failed())
            return r;

        // A moved macro acts at once, as a host's automation would on the
        // message thread, so a later --set of a stage parameter wins.
        p.getMacroAutomation().applyPending();
    }

    if (options.chain.has_value())
        if (auto r = applyChain (p, *options.chain, warn); r.failed())
            return r;

    if (options.offlineQuality.has_value())
        p.offlineQuality = *options.offlineQuality;

    if (options.antiAliasing.has_value())
        p.antiAliasing = *options.antiAliasing;

    // Oversampling goes last, through the same path as a --set with the index as text, so it
    // overrides any --set of that parameter. Its result is the function's result.
    if (options.oversampling.has_value())
        return applyAssignment (p, { skarn::pid::oversample, juce::String (*options.oversampling) });

    return juce::Result::ok();
}

juce::String describeParameters (MorkhaalAudioProcessor& p)
{
    juce::String text;
    // Identifiers that are not ranged parameters are skipped, and names are capped at 256
    // characters.
    for (const auto& id : skarn::pid::layoutIds())
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.parameters.getParameter (id)))
            text << id << '\t' << param->getName (256) << '\t' << rangeText (*param) << '\t' << defaultText (*param) << '\n';
    return text;
}

juce::String describePresets()
{
    juce::String text;
    for (const auto& entry : skarn::PresetManager::listPresets())
        text << entry.name << '\t' << (entry.factory ? "factory" : "user") << '\n';
    return text;
}

juce::Result saveState (MorkhaalAudioProcessor& p, const juce::File& file)
{
    juce::MemoryBlock data;
    p.getStateInformation (data);
    // An empty block is refused rather than written as an empty file. The write's result is
    // returned as it is.
    if (data.isEmpty())
        return fail ("the processor gave no state to save");
    return writeFileAtomically (file, data);
}
} // namespace morkhaal::render

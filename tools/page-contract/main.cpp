// Writes the page's contract: one script module with everything the page
// must agree on with the engine and the editor, taken from where each of
// those facts lives. The page only reads this module and never repeats a
// number of its own, so the two cannot drift apart.
//
//   morkhaal-page-contract                 the module on standard output
//   morkhaal-page-contract FILE            writes FILE (left untouched when equal)
//   morkhaal-page-contract --check FILE    fails unless FILE is byte for byte current

#include "DSP/Designs.h"
#include "DSP/TransferCurve.h"
#include "Editor/PageInterface.h"
#include "Engine/ChainOrder.h"
#include "Parameters/ParameterLayout.h"
#include "Parameters/Params.h"

#include <charconv>
#include <iostream>
#include <iterator>

namespace
{
using skarn::pid::Kind;

// The shortest text that reads back as the same single-precision number, so
// the page sees 0.35 where the table says 0.35f.
template <typename Number>
juce::String number (Number value)
{
    char text[32];
    const auto end = std::to_chars (std::begin (text), std::end (text), value).ptr;
    return juce::String (std::string (text, end));
}

juce::String quoted (const juce::String& text)
{
    juce::String out ("'");
    for (auto c : text)
    {
        if (c == '\'' || c == '\\')
            out << '\\' << juce::String::charToString (c);
        else if (c < 0x20)
            out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
        else
            out << juce::String::charToString (c);
    }
    return out + "'";
}

template <typename Items, typename Format>
juce::String listOf (const Items& items, Format&& format)
{
    juce::StringArray parts;
    for (const auto& item : items)
        parts.add (format (item));
    return "[" + parts.joinIntoString (", ") + "]";
}

juce::String quotedList (const juce::StringArray& items)
{
    return listOf (items, [] (const juce::String& s) { return quoted (s); });
}

// One line per entry, so a change to the engine's tables shows up as a
// readable change to this file.
juce::String linesOf (const juce::StringArray& entries)
{
    return "[\n    " + entries.joinIntoString (",\n    ") + ",\n]";
}

juce::String relayLines (const juce::StringArray& ids)
{
    juce::StringArray quotedIds;
    for (const auto& id : ids)
        quotedIds.add (quoted (id));
    return "[\n        " + quotedIds.joinIntoString (",\n        ") + ",\n    ]";
}

juce::String parameterEntry (const skarn::pid::Description& d)
{
    using skarn::table::Decl;
    juce::String entry = "{ id: " + quoted (d.id) + ", name: " + quoted (d.rowName);

    switch (d.decl)
    {
        case Decl::linear:
        case Decl::freq:
            entry << ", type: 'float', min: " << number (d.minimum) << ", max: " << number (d.maximum)
                  << ", default: " << number (d.defaultValue) << ", skew: " << number (d.skew)
                  << ", label: " << quoted (d.label);
            break;
        case Decl::choice:
            entry << ", type: 'choice', choices: " << quotedList (d.choices)
                  << ", default: " << number (juce::roundToInt (d.defaultValue));
            break;
        case Decl::toggle:
            entry << ", type: 'bool', default: " << (d.defaultValue > 0.5f ? "true" : "false");
            break;
    }
    return entry + " }";
}

juce::String kindsSection()
{
    juce::StringArray kinds;
    for (const auto& k : skarn::table::kinds)
        kinds.add ("{ kind: " + quoted (skarn::pid::kindWord (k.kind)) + ", prefix: " + quoted (skarn::pid::idPrefix (k.kind))
                   + ", instances: " + number (skarn::pid::instanceCount (k.kind)) + " }");

    juce::StringArray catalogue;
    for (int position = 0; position < skarn::pid::numStages; ++position)
        catalogue.add ("{ kind: " + quoted (skarn::pid::kindWord (skarn::pid::kindOf (position))) + ", instance: "
                       + number (skarn::pid::instanceOf (position)) + ", key: " + quoted (skarn::pid::stageName (position))
                       + ", toggle: " + quoted (skarn::pid::switchId (position)) + " }");

    const auto chain = skarn::defaultChainOrder();
    juce::StringArray positions;
    for (int i = 0; i < chain.count; ++i)
        positions.add (number (chain.stages[(size_t) i]));

    juce::String out;
    out << "/** The stage kinds in the engine's order: the word that names a stage and its\n"
           "    switch, the prefix of its other parameters, how many the catalogue holds. */\n"
        << "export const KINDS = deepFreeze(" << linesOf (kinds) << ");\n\n"
        << "/** The stage catalogue by position. Saved chains are lists of these positions. */\n"
        << "export const CATALOGUE = deepFreeze(" << linesOf (catalogue) << ");\n\n"
        << "export const EQ_BANDS = " << number (skarn::pid::numEqBands) << ";\n\n"
        << "/** The chain of a fresh instance. */\n"
        << "export const DEFAULT_CHAIN = deepFreeze([" << positions.joinIntoString (", ") << "]);\n\n";
    return out;
}

juce::String parametersSection()
{
    juce::StringArray entries;
    for (const auto& d : skarn::pid::describeLayout())
        entries.add (parameterEntry (d));

    juce::String out;
    out << "/** Every parameter in the host's order. Floats map to 0..1 by the framework's\n"
           "    skew rule; a choice's default is an index. */\n"
        << "export const PARAMETERS = deepFreeze(" << linesOf (entries) << ");\n\n"
        << "/** The macro knobs, each of which moves several parameters. */\n"
        << "export const MACROS = deepFreeze(" << listOf (skarn::table::macros, [] (const skarn::table::Row& row) { return quoted (row.suffix); }) << ");\n\n"
        << "/** The editor's relays, one list per kind, in the order it creates them. */\n"
        << "export const RELAYS = deepFreeze({\n"
        << "    sliders: " << relayLines (skarn::pid::sliderParams()) << ",\n"
        << "    combos: " << relayLines (skarn::pid::comboParams()) << ",\n"
        << "    toggles: " << relayLines (skarn::pid::toggleParams()) << ",\n"
        << "});\n\n";
    return out;
}

template <std::size_t N>
juce::StringArray namesOf (const char* const (&names)[N])
{
    return juce::StringArray (names, (int) N);
}

// Keyed by their own names, so the page asks for one by name and a renamed
// event leaves the page's reader undefined rather than quietly wrong.
juce::String eventsByName()
{
    juce::StringArray entries;
    for (const auto* name : skarn::page::events)
        entries.add (juce::String (name) + ": " + quoted (name));
    return entries.joinIntoString (", ");
}

juce::String editorSection()
{
    namespace page = skarn::page;
    namespace dsp = skarn::dsp;

    juce::String out;
    out << "/** The functions the plug-in answers, by name. */\n"
        << "export const NATIVE_FUNCTIONS = deepFreeze(" << quotedList (namesOf (page::nativeFunctions)) << ");\n\n"
        << "/** The events the plug-in sends on its own. */\n"
        << "export const EVENTS = deepFreeze({ " << eventsByName() << " });\n\n"
        << "/** What a frame carries: single values, and the arrays a stage publishes. */\n"
        << "export const FRAME_KEYS = deepFreeze({\n"
        << "    scalars: " << quotedList (namesOf (page::frame::scalarKeys)) << ",\n"
        << "    arrays: " << quotedList (namesOf (page::frame::arrayKeys)) << ",\n"
        << "});\n\n"
        << "/** The display's grids: response curves and the spectrum share one log-spaced\n"
           "    grid; a transfer curve spans -transferExtent..+transferExtent on both axes.\n"
           "    The page is laid out for the design size and zoomed as a whole. */\n"
        << "export const DISPLAY = deepFreeze({\n"
        << "    curvePoints: " << number (dsp::curvePoints) << ",\n"
        << "    lowestHz: " << number (dsp::curveLowestHz) << ",\n"
        << "    highestHz: " << number (dsp::curveHighestHz) << ",\n"
        << "    transferPoints: " << number (dsp::transferCurvePoints) << ",\n"
        << "    transferExtent: " << number (dsp::transferExtent) << ",\n"
        << "    designWidth: " << number (page::designWidth) << ",\n"
        << "    designHeight: " << number (page::designHeight) << ",\n"
        << "});\n";
    return out;
}

juce::String contract()
{
    juce::String out;
    out << "// The page's contract with the plug-in, written by morkhaal-page-contract from\n"
           "// the engine's and the editor's own tables. Do not edit: after a change there,\n"
           "// `cmake --build build --target morkhaal_page_contract` writes it again.\n\n"
        << "function deepFreeze(value) {\n"
           "    if (value && typeof value === 'object') for (const inner of Object.values(value)) deepFreeze(inner);\n"
           "    return Object.freeze(value);\n"
           "}\n\n"
        << kindsSection() << parametersSection() << editorSection();
    return out;
}

int firstDifferingLine (const juce::String& a, const juce::String& b)
{
    const auto linesA = juce::StringArray::fromLines (a);
    const auto linesB = juce::StringArray::fromLines (b);
    for (int i = 0; i < juce::jmax (linesA.size(), linesB.size()); ++i)
        if (linesA[i] != linesB[i])
            return i + 1;
    return juce::jmax (linesA.size(), linesB.size());
}
} // namespace

int main (int argc, char* argv[])
{
    const auto text = contract();
    const juce::StringArray args (argv + 1, argc - 1);

    if (args.isEmpty())
    {
        std::cout << text;
        return 0;
    }

    const bool check = args[0] == "--check";
    if (args.size() != (check ? 2 : 1))
    {
        std::cerr << "usage: morkhaal-page-contract [[--check] FILE]\n";
        return 2;
    }

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (args[check ? 1 : 0]));
    const auto expected = text.toStdString();
    juce::MemoryBlock present;
    const bool current = file.loadFileAsData (present)
                      && present.getSize() == expected.size()
                      && std::memcmp (present.getData(), expected.data(), expected.size()) == 0;

    if (check)
    {
        if (current)
            return 0;

        std::cerr << file.getFullPathName() << " does not match the engine and the editor (first difference on line "
                  << firstDifferingLine (present.toString(), text) << ").\n"
                  << "Write it again with `cmake --build build --target morkhaal_page_contract` and commit it.\n";
        return 1;
    }

    if (! current && ! file.replaceWithData (expected.data(), expected.size()))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}

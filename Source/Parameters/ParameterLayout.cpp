/*
 * Builds the host layout and every list drawn from the parameter table through forEachDeclaration,
 * which walks the rows and gives a visitor each parameter's identifier, display name and resolved
 * default. Layout order and relay order differ only in where the reverb switches fall and where an
 * EQ's bands sit among its rows. Every consumer rereads the same rows, so identifiers, defaults
 * and skews agree across them.
 */
#include "Parameters/ParameterLayout.h"

#include "Parameters/Params.h"
#include "Parameters/ParameterTable.h"

#include <cmath>
#include <map>

namespace skarn
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using table::Decl;
using table::Row;

// Every parameter carries version 1 in its ParameterID, and an interval of 0 keeps the float
// continuous.
void addFloat (Layout& layout, const juce::String& id, const juce::String& name,
               float minimum, float maximum, float defaultValue, float skew, const juce::String& label)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name,
        juce::NormalisableRange<float> (minimum, maximum, 0.0f, skew),
        defaultValue,
        juce::AudioParameterFloatAttributes().withLabel (label)));
}

// Frequency knobs get their musical middle at mid-travel rather than a skew
// picked by hand.
float skewOf (const Row& row)
{
    // The skew puts the centre at half travel. For hp_freq (20 to 2000 Hz, centre 150) the
    // proportion is 130 / 1980 = 0.0657, so skew = ln 0.5 / ln 0.0657 = 0.2545, and 0.0657 raised
    // to 0.2545 is 0.5. The centre must lie strictly inside the range.
    if (row.decl == Decl::freq)
        return std::log (0.5f) / std::log ((row.shape - row.minimum) / (row.maximum - row.minimum));

    // Linear rows use their shape as the skew itself; choices and switches are unskewed.
    return row.decl == Decl::linear ? row.shape : 1.0f;
}

void addChoice (Layout& layout, const juce::String& id, const juce::String& name,
                const juce::StringArray& choices, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name,
                                                               choices, defaultIndex));
}

void addBool (Layout& layout, const juce::String& id, const juce::String& name, bool defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue));
}

//==============================================================================
struct Declaration
{
    // Refers into static tables, so it stays valid for as long as the visitor runs.
    const Row& row;
    juce::String id;
    juce::String name;
    float defaultValue;
};

// The relay lists keep an order of their own: the stage switches grouped in
// catalogue kind order, and each EQ's band parameters after its other ones.
enum class Order
{
    layout,
    relays
};

template <typename Visit>
void forEachDeclaration (Order order, Visit&& visit)
{
    for (const auto& row : table::leadingGlobals)
        visit (Declaration { row, row.suffix, row.name, row.defaultValue });

    // One toggle row stands in for every stage switch; the default each switch gets comes from its
    // kind's switchedOn below.
    static constexpr Row switchRow = table::toggle ("On", "On", true);

    const auto visitSwitches = [&] (pid::Kind kind)
    {
        const auto& kindTable = table::tableFor (kind);

        // Instances count from 1, giving names such as "EQ 2 On" and identifiers from the stage's
        // position.
        for (int n = 1; n <= pid::instanceCount (kind); ++n)
            visit (Declaration { switchRow, pid::switchId (pid::positionOf (kind, n)),
                                 kindTable.displayWord + (" " + juce::String (n)) + " On",
                                 kindTable.switchedOn ? 1.0f : 0.0f });
    };

    // The layout puts the reverb switches last; the relay lists keep kinds[] order, where reverb
    // is fourth.
    if (order == Order::layout)
        for (auto kind : table::layoutSwitchOrder)
            visitSwitches (kind);
    else
        for (const auto& kindTable : table::kinds)
            visitSwitches (kindTable.kind);

    for (const auto& kindTable : table::kinds)
    {
        const bool hasBands = kindTable.numBands > 0;
        // In relay order, and for kinds without bands, the split is the row count, so every plain
        // row comes first and the final visitRows call covers nothing.
        const int rowsBeforeBands = hasBands && order == Order::layout ? kindTable.rowsBeforeBands
                                                                       : kindTable.numRows;

        for (int n = 1; n <= pid::instanceCount (kindTable.kind); ++n)
        {
            const auto namePrefix = kindTable.displayWord + (" " + juce::String (n)) + " ";

            const auto visitRows = [&] (int first, int end)
            {
                for (int i = first; i < end; ++i)
                {
                    const auto& row = kindTable.rows[i];
                    // defaultFor picks the instance's entry, so Dist 1 Drive defaults to 38 and
                    // Dist 2 Drive to 22; an instance past the array takes the row's defaultValue.
                    visit (Declaration { row, pid::stageParameter (kindTable.kind, n, row.suffix),
                                         namePrefix + row.name, row.defaultFor (n) });
                }
            };

            visitRows (0, rowsBeforeBands);

            for (int band = 1; band <= kindTable.numBands; ++band)
            {
                for (int i = 0; i < kindTable.numBandRows; ++i)
                {
                    const auto& row = kindTable.bandRows[i];
                    // Band rows take their default by band number, so band 3's Freq is 1000 Hz in
                    // every EQ.
                    visit (Declaration { row, pid::bandParameter (kindTable.kind, n, band, row.suffix),
                                         namePrefix + "Band " + juce::String (band) + " " + row.name,
                                         row.defaultFor (band) });
                }
            }

            visitRows (rowsBeforeBands, kindTable.numRows);
        }
    }

    for (const auto& row : table::macros)
        visit (Declaration { row, row.suffix, row.name, row.defaultValue });
}

template <typename Accept>
juce::StringArray collectIds (Order order, Accept&& accept)
{
    juce::StringArray ids;
    forEachDeclaration (order, [&] (const Declaration& d)
    {
        if (accept (d.row.decl))
            ids.add (d.id);
    });
    return ids;
}
} // namespace

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Layout layout;

    forEachDeclaration (Order::layout, [&layout] (const Declaration& d)
    {
        const auto& row = d.row;

        switch (row.decl)
        {
            case Decl::linear:
            case Decl::freq:
                addFloat (layout, d.id, d.name, row.minimum, row.maximum, d.defaultValue, skewOf (row), row.label);
                break;
            case Decl::choice:
                addChoice (layout, d.id, d.name, juce::StringArray (row.choices.items, row.choices.size),
                           juce::roundToInt (d.defaultValue));
                break;
            case Decl::toggle:
                addBool (layout, d.id, d.name, d.defaultValue > 0.5f);
                break;
        }
    });

    return layout;
}

namespace pid
{
juce::StringArray sliderParams()
{
    return collectIds (Order::relays, [] (Decl decl) { return decl == Decl::linear || decl == Decl::freq; });
}

juce::StringArray comboParams()
{
    return collectIds (Order::relays, [] (Decl decl) { return decl == Decl::choice; });
}

juce::StringArray toggleParams()
{
    return collectIds (Order::relays, [] (Decl decl) { return decl == Decl::toggle; });
}

juce::StringArray layoutIds()
{
    return collectIds (Order::layout, [] (Decl) { return true; });
}

std::vector<Description> describeLayout()
{
    std::vector<Description> out;
    forEachDeclaration (Order::layout, [&out] (const Declaration& d)
    {
        const auto& row = d.row;
        // Uses the same skewOf as the layout, so a description's skew is the one the host gets.
        out.push_back ({ d.id, row.name, row.decl, row.minimum, row.maximum, d.defaultValue, skewOf (row), row.label,
                         juce::StringArray (row.choices.items, row.choices.size) });
    });
    return out;
}

float defaultValueOf (const juce::String& id)
{
    // Built on the first call; a static local's initialisation is thread-safe, so concurrent first
    // calls build it once.
    static const auto defaults = []
    {
        std::map<juce::String, float> byId;
        forEachDeclaration (Order::layout, [&byId] (const Declaration& d) { byId.emplace (d.id, d.defaultValue); });
        return byId;
    }();

    const auto found = defaults.find (id);
    return found != defaults.end() ? found->second : 0.0f;
}
} // namespace pid

} // namespace skarn

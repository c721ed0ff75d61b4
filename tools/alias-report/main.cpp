// morkhaal-alias-report: how much each curve aliases, with the anti-aliased
// curves off and on, at every oversampling factor; and how far the setting
// moves the harmonics of a low note. Printed by `make bench` under the
// performance table.
//
//   morkhaal-alias-report            the tables, in Markdown
//   morkhaal-alias-report --quick    the Hard Clip row and one soft curve only

#include "../common/AliasMeasure.h"

#include "DSP/DistortionShapes.h"
#include "DSP/WaveShapes.h"

#include <iostream>

namespace
{
using skarn::pid::Kind;
using morkhaal::alias::Scenario;

// One printed row: the three label columns go out as they stand, and the scenario is what every
// measurement of the row renders.
struct Row
{
    const char* stage;
    const char* shape;
    const char* setting;
    Scenario scenario;
};

// Quick mode gives two fixed rows. Otherwise there are two settings for each distortion type and
// each shaper type, plus two clip rows, so 2 × numDistortionTypes + 2 × numShaperTypes + 2 rows in
// all.
std::vector<Row> rows (bool quick)
{
    static const char* const distortionNames[] { "Soft Clip", "Hard Clip", "Tube", "Diode", "Tanh",
                                                 "Fold", "Sine", "Rectify", "Tape", "Bit Crush" };
    static const char* const shaperNames[] { "Sine Fold", "Chebyshev", "Wave Fold", "Wrap",
                                             "Quantize", "Asymmetric", "Screech" };
    std::vector<Row> r;

    if (quick)
    {
        // Quick rows take the curve from the named shape constants rather than a loop index, so
        // they need no name table.
        r.push_back ({ "Distortion", "Hard Clip", "drive 100 %", { Kind::distortion, skarn::dsp::shape::hardClip, 100.0f } });
        r.push_back ({ "Distortion", "Tube", "drive 38 %", { Kind::distortion, skarn::dsp::shape::tube, 38.0f } });
        return r;
    }

    // The loop index is both the type passed to the stage and the index into the name table, so
    // each name must sit at its type's number.
    for (int t = 0; t < skarn::dsp::shape::numDistortionTypes; ++t)
    {
        r.push_back ({ "Distortion", distortionNames[t], "drive 38 %", { Kind::distortion, t, 38.0f } });
        r.push_back ({ "Distortion", distortionNames[t], "drive 100 %", { Kind::distortion, t, 100.0f } });
    }
    for (int t = 0; t < skarn::dsp::shape::numShaperTypes; ++t)
    {
        r.push_back ({ "Shaper", shaperNames[t], "amount 50 %", { Kind::shaper, t, 50.0f } });
        r.push_back ({ "Shaper", shaperNames[t], "amount 100 %", { Kind::shaper, t, 100.0f } });
    }
    // The clip branch of the measurement sets only the drive, in dB, so the type here is just a
    // placeholder 0.
    r.push_back ({ "Clip", "Clipper", "drive 12 dB", { Kind::clip, 0, 12.0f } });
    r.push_back ({ "Clip", "Clipper", "drive 36 dB", { Kind::clip, 0, 36.0f } });
    return r;
}

// worstAliasDb returns NaN when the stage leaves the sine silent, and that prints as "silent".
// Other values round to whole dB, so -73.6 prints as -74.
juce::String db (double v) { return std::isnan (v) ? juce::String ("silent") : juce::String (juce::roundToInt (v)); }
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    // Only the first argument is looked at; any other argument, or none, gives the full table.
    const bool quick = argc > 1 && juce::String (argv[1]) == "--quick";

    std::cout << "\n## Aliasing of the curves\n\n"
                 "Worst non-harmonic product of a 7 kHz sine at -6 dBFS, relative to the fundamental (to the strongest harmonic for Rectify), "
                 "the stage alone at 48 kHz (EQ 1 off, ceiling 0 dB, output gain -18 dB so the ceiling never acts); anti-aliased curves off / on, in dB. "
                 "Largest change of a 100 Hz sine's harmonics below 10 kHz with the setting on, in dB.\n\n"
                 "| Stage | Shape | Setting | Off | 2x | 4x | 8x | Harmonics, 2x | Harmonics, 4x |\n"
                 "|---|---|---|---|---|---|---|---|---|\n";

    // Each row renders the processor twelve times: eight for the alias cells and four for the
    // harmonic cells. Rows are therefore slow, and they print one at a time.
    for (const auto& row : rows (quick))
    {
        std::cout << "| " << row.stage << " | " << row.shape << " | " << row.setting;
        // f is the oversampling index 0 to 3, matching the Off, 2x, 4x and 8x columns; each cell
        // reads off / on.
        for (int f = 0; f < 4; ++f)
        {
            const auto off = morkhaal::alias::worstAliasDb (row.scenario, f, false);
            const auto on = morkhaal::alias::worstAliasDb (row.scenario, f, true);
            std::cout << " | " << db (off) << " / " << db (on);
        }
        // Harmonic drift is measured only at indexes 1 and 2, the 2x and 4x columns, and printed
        // to two decimals.
        for (int f : { 1, 2 })
        {
            const auto change = morkhaal::alias::largestHarmonicChangeDb (morkhaal::alias::harmonicsDb (row.scenario, f, false),
                                                                          morkhaal::alias::harmonicsDb (row.scenario, f, true));
            std::cout << " | " << juce::String (change, 2);
        }
        // Flushing after each row lets a watcher see progress while the next row renders.
        std::cout << " |\n" << std::flush;
    }
    return 0;
}

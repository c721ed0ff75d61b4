// A moved control or an edited chain must not click: whatever the change, the
// output may not jump from one sample to the next by more than the signal
// itself does, with the old or the new setting, plus a little.

#include "ClickMeter.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>

using namespace morkhaal::test;
using skarn::pid::Stage;

namespace
{
using Edit = ClickRun::Edit;

Edit set (std::initializer_list<std::pair<juce::String, float>> values)
{
    std::vector<std::pair<juce::String, float>> list (values);
    return [list] (MorkhaalAudioProcessor& p)
    {
        for (const auto& [id, value] : list)
            setParam (p, id, value);
    };
}

Edit chain (const char* text)
{
    return [text] (MorkhaalAudioProcessor& p) { p.setChainOrder (text); };
}

Edit both (Edit a, Edit b)
{
    return [a, b] (MorkhaalAudioProcessor& p) { a (p); b (p); };
}

// EQ 1 always leads the chain; it is switched off so that only the stage
// under test shapes the sound.
Edit only (const char* chainText, std::initializer_list<std::pair<juce::String, float>> values = {})
{
    return both (both (set ({ { skarn::pid::switchId (Stage::eq1), 0.0f } }), set (values)), chain (chainText));
}

struct Case
{
    const char* what;
    Edit setUp, change;
    float amplitude;
};

// The largest jump allowed beyond the signal's own, about -36 dB of full
// scale. Before the settings glided and the chain faded, these changes
// jumped by 0.04 to 0.8 (drive, mix and output of a distortion, a filter's
// cutoff, a reverb's mix, a stage added, removed or moved); now by 0.01 at
// most.
constexpr float largestStepBeyond = 0.015f;

const Case cases[] {
    { "distortion drive 0 -> 100 %", only ("0,1", { { "ds1_drive", 0.0f } }), set ({ { "ds1_drive", 100.0f } }), 0.5f },
    { "distortion mix 0 -> 100 %", only ("0,1", { { "ds1_drive", 90.0f }, { "ds1_mix", 0.0f } }), set ({ { "ds1_mix", 100.0f } }), 0.5f },
    { "distortion out -24 -> +24 dB", only ("0,1", { { "ds1_out", -24.0f } }), set ({ { "ds1_out", 24.0f } }), 0.04f },
    { "filter cutoff 20 Hz -> 20 kHz", only ("0,26", { { "ft1_cutoff", 20.0f } }), set ({ { "ft1_cutoff", 20000.0f } }), 0.5f },
    { "filter cutoff 20 kHz -> 20 Hz", only ("0,26", { { "ft1_cutoff", 20000.0f } }), set ({ { "ft1_cutoff", 20.0f } }), 0.5f },
    { "reverb mix 0 -> 100 %", only ("0,20", { { "reverb1On", 1.0f }, { "rv1_mix", 0.0f } }), set ({ { "rv1_mix", 100.0f } }), 0.5f },
    { "reverb mix 100 -> 0 %", only ("0,20", { { "reverb1On", 1.0f }, { "rv1_mix", 100.0f } }), set ({ { "rv1_mix", 0.0f } }), 0.5f },
    { "stage added", only ("0", { { "ds1_drive", 90.0f } }), chain ("0,1"), 0.5f },
    { "stage removed", only ("0,1", { { "ds1_drive", 90.0f } }), chain ("0"), 0.5f },
    { "stage moved", only ("0,1,26", { { "ds1_drive", 90.0f }, { "ft1_cutoff", 400.0f }, { "ft1_resonance", 70.0f } }),
      chain ("0,26,1"), 0.5f },
};
} // namespace

// MORKHAAL_PRINT_CLICKS=1 prints every measurement.
TEST (ClickFreeChanges, NoChangeJumpsBeyondTheSignalsOwnSteps)
{
    const bool printing = std::getenv ("MORKHAAL_PRINT_CLICKS") != nullptr;

    for (const auto& c : cases)
    {
        for (const int oversampling : { 0, 2 })
        {
            ClickRun run;
            run.setUp = c.setUp;
            run.change = c.change;
            run.oversampling = oversampling;
            run.amplitude = c.amplitude;

            const auto r = run.measure();
            if (printing)
                std::cout << std::left << std::setw (32) << c.what << " os " << oversampling << std::right << std::fixed
                          << std::setprecision (4) << "  jump " << r.jump << "  own " << r.own << "  beyond " << r.excess() << '\n';

            EXPECT_LE (r.excess(), largestStepBeyond) << c.what << " at oversampling " << oversampling << ": jump " << r.jump
                                            << ", the signal's own " << r.own;
        }
    }
}

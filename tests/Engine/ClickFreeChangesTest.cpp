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
// most. The same held for the filter's drive and mix, the flanger's delay,
// the distortion's tone, an EQ's band frequency, cuts and output, and the
// ceiling raised (0.04 to 0.6 before they glided; a lowered ceiling holds at
// once, as a hard ceiling must), and for the shaper's and the clip stage's
// continuous controls (0.09 to 1.6 before). Each change is made between two
// blocks and from another thread while blocks run.
constexpr float largestStepBeyond = largestClickBeyond;

const juce::String eq1On = skarn::pid::switchId (Stage::eq1);
const juce::String flanger1On = skarn::pid::switchId (Stage::flanger1);

// A bell of EQ 1 on the test tone, the rest of the EQ flat.
Edit eqBell (std::initializer_list<std::pair<juce::String, float>> values)
{
    return both (both (chain ("0"), set ({ { eq1On, 1.0f }, { "eq1_hp_on", 0.0f }, { "eq1_b1_on", 1.0f },
                                          { "eq1_b1_type", 0.0f }, { "eq1_b1_freq", 110.0f } })),
                 set (values));
}

Edit eqOnly (std::initializer_list<std::pair<juce::String, float>> values)
{
    return both (both (chain ("0"), set ({ { eq1On, 1.0f }, { "eq1_hp_on", 0.0f } })), set (values));
}

const Case cases[] {
    { "distortion drive 0 -> 100 %", only ("0,1", { { "ds1_drive", 0.0f } }), set ({ { "ds1_drive", 100.0f } }), 0.5f },
    { "distortion mix 0 -> 100 %", only ("0,1", { { "ds1_drive", 90.0f }, { "ds1_mix", 0.0f } }), set ({ { "ds1_mix", 100.0f } }), 0.5f },
    { "distortion out -24 -> +24 dB", only ("0,1", { { "ds1_out", -24.0f } }), set ({ { "ds1_out", 24.0f } }), 0.04f },
    { "filter cutoff 20 Hz -> 20 kHz", only ("0,26", { { "ft1_cutoff", 20.0f } }), set ({ { "ft1_cutoff", 20000.0f } }), 0.5f },
    { "filter cutoff 20 kHz -> 20 Hz", only ("0,26", { { "ft1_cutoff", 20000.0f } }), set ({ { "ft1_cutoff", 20.0f } }), 0.5f },
    { "reverb mix 0 -> 100 %", only ("0,20", { { "reverb1On", 1.0f }, { "rv1_mix", 0.0f } }), set ({ { "rv1_mix", 100.0f } }), 0.5f },
    { "reverb mix 100 -> 0 %", only ("0,20", { { "reverb1On", 1.0f }, { "rv1_mix", 100.0f } }), set ({ { "rv1_mix", 0.0f } }), 0.5f },
    { "filter drive 0 -> 100 %", only ("0,26", { { "ft1_drive", 0.0f } }), set ({ { "ft1_drive", 100.0f } }), 0.5f },
    { "filter resonance 0 -> 100 %", only ("0,26", { { "ft1_cutoff", 150.0f }, { "ft1_resonance", 0.0f } }),
      set ({ { "ft1_resonance", 100.0f } }), 0.2f },
    { "filter mix 0 -> 100 %", only ("0,26", { { "ft1_cutoff", 150.0f }, { "ft1_drive", 60.0f }, { "ft1_mix", 0.0f } }),
      set ({ { "ft1_mix", 100.0f } }), 0.5f },
    { "flanger delay 0.1 -> 24 ms", only ("0,24", { { flanger1On, 1.0f }, { "fl1_delay", 0.1f } }), set ({ { "fl1_delay", 24.0f } }), 0.5f },
    { "flanger delay 24 -> 0.1 ms", only ("0,24", { { flanger1On, 1.0f }, { "fl1_delay", 24.0f } }), set ({ { "fl1_delay", 0.1f } }), 0.5f },
    { "distortion tone -100 -> 100 %", only ("0,1", { { "ds1_drive", 30.0f }, { "ds1_tone", -100.0f } }), set ({ { "ds1_tone", 100.0f } }), 0.5f },
    { "EQ band gain -30 -> +30 dB", eqBell ({ { "eq1_b1_gain", -30.0f } }), set ({ { "eq1_b1_gain", 30.0f } }), 0.02f },
    { "EQ band frequency 20 Hz -> 20 kHz", eqBell ({ { "eq1_b1_gain", 18.0f }, { "eq1_b1_freq", 20.0f } }),
      set ({ { "eq1_b1_freq", 20000.0f } }), 0.06f },
    { "EQ band Q 0.1 -> 18", eqBell ({ { "eq1_b1_gain", 18.0f }, { "eq1_b1_q", 0.1f } }), set ({ { "eq1_b1_q", 18.0f } }), 0.06f },
    { "EQ high-pass 20 Hz -> 2 kHz", eqOnly ({ { "eq1_hp_on", 1.0f }, { "eq1_hp_freq", 20.0f } }), set ({ { "eq1_hp_freq", 2000.0f } }), 0.5f },
    { "EQ low-pass 20 kHz -> 200 Hz", eqOnly ({ { "eq1_lp_on", 1.0f }, { "eq1_lp_freq", 20000.0f } }), set ({ { "eq1_lp_freq", 200.0f } }), 0.5f },
    { "EQ resonance 0 -> 100 %", eqOnly ({ { "eq1_hp_on", 1.0f }, { "eq1_hp_freq", 110.0f }, { "eq1_res", 0.0f } }),
      set ({ { "eq1_res", 100.0f } }), 0.3f },
    { "EQ out -24 -> +24 dB", eqOnly ({ { "eq1_out", -24.0f } }), set ({ { "eq1_out", 24.0f } }), 0.04f },
    { "output gain -24 -> +24 dB", only ("0", { { skarn::pid::outputGain, -24.0f } }), set ({ { skarn::pid::outputGain, 24.0f } }), 0.04f },
    { "dry/wet 0 -> 100 %", only ("0,1", { { "ds1_drive", 90.0f }, { skarn::pid::dryWet, 0.0f } }), set ({ { skarn::pid::dryWet, 100.0f } }), 0.5f },
    { "ceiling -12 -> 0 dB", only ("0", { { skarn::pid::ceiling, -12.0f } }), set ({ { skarn::pid::ceiling, 0.0f } }), 0.9f },
    { "shaper amount 0 -> 100 %", only ("0,5", { { "ws1_amount", 0.0f } }), set ({ { "ws1_amount", 100.0f } }), 0.3f },
    { "shaper harmonics 0 -> 100 %", only ("0,5", { { "ws1_amount", 40.0f }, { "ws1_harmonics", 0.0f } }),
      set ({ { "ws1_harmonics", 100.0f } }), 0.3f },
    { "shaper symmetry -100 -> 100 %", only ("0,5", { { "ws1_amount", 40.0f }, { "ws1_symmetry", -100.0f } }),
      set ({ { "ws1_symmetry", 100.0f } }), 0.3f },
    { "shaper mix 0 -> 100 %", only ("0,5", { { "ws1_amount", 90.0f }, { "ws1_mix", 0.0f } }), set ({ { "ws1_mix", 100.0f } }), 0.3f },
    { "shaper out -24 -> +24 dB", only ("0,5", { { "ws1_out", -24.0f } }), set ({ { "ws1_out", 24.0f } }), 0.04f },
    // The clip stage squares a loud sine off, which would hide a click among
    // its own edges: these stay below or near its knee.
    { "clip drive 0 -> 24 dB", only ("0,28", { { "cl1_drive", 0.0f } }), set ({ { "cl1_drive", 24.0f } }), 0.02f },
    { "clip input -24 -> +24 dB", only ("0,28", { { "cl1_drive", 0.0f }, { "cl1_input", -24.0f } }), set ({ { "cl1_input", 24.0f } }), 0.04f },
    { "clip symmetry -100 -> 100 %", only ("0,28", { { "cl1_symmetry", -100.0f } }), set ({ { "cl1_symmetry", 100.0f } }), 0.5f },
    { "clip mix 0 -> 100 %", only ("0,28", { { "cl1_drive", 24.0f }, { "cl1_mix", 0.0f } }), set ({ { "cl1_mix", 100.0f } }), 0.02f },
    { "clip output -24 -> +24 dB", only ("0,28", { { "cl1_output", -24.0f } }), set ({ { "cl1_output", 24.0f } }), 0.04f },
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
            for (const auto when : { ClickRun::When::between, ClickRun::When::duringBlocks })
            {
                ClickRun run;
                run.setUp = c.setUp;
                run.change = c.change;
                run.oversampling = oversampling;
                run.amplitude = c.amplitude;

                const char* whenText = when == ClickRun::When::between ? "between blocks" : "during blocks";
                const auto r = run.measure (when);
                if (printing)
                    std::cout << std::left << std::setw (36) << c.what << " os " << oversampling << "  " << std::setw (14) << whenText
                              << std::right << std::fixed << std::setprecision (4) << "  jump " << r.jump << "  own " << r.own
                              << "  beyond " << r.excess() << '\n';

                EXPECT_LE (r.excess(), largestStepBeyond) << c.what << " at oversampling " << oversampling << ", " << whenText
                                                          << ": jump " << r.jump << ", the signal's own " << r.own;
            }
        }
    }
}

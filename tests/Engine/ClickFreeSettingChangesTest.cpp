// What the user or the host changes in a step, made while the audio thread
// runs blocks at the pace of real time (from another thread, as the editor
// and the host make them), must not click: a whole setting at once (a preset
// from the page or the host's list, a restored session, an A/B switch, its
// undo and redo), a stage switched on or off, a type or a curve chosen, the
// oversampling factor. Each is measured with the click meter against the
// signal's own steps under the old and the new setting.

#include "ClickMeter.h"

#include "Presets/FactoryPresets.h"
#include "Presets/PresetManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iomanip>
#include <iostream>

using namespace morkhaal::test;
using skarn::pid::Stage;

namespace
{
using Edit = ClickRun::Edit;

Edit set (std::vector<std::pair<juce::String, float>> values)
{
    return [values] (MorkhaalAudioProcessor& p)
    {
        for (const auto& [id, value] : values)
            setParam (p, id, value);
    };
}

Edit then (Edit a, Edit b)
{
    return [a, b] (MorkhaalAudioProcessor& p) { a (p); b (p); };
}

// Only `stage` after EQ 1, which is switched off, so the stage alone shapes
// the sound.
Edit only (Stage stage, std::vector<std::pair<juce::String, float>> values = {})
{
    return then (set ({ { skarn::pid::switchId (Stage::eq1), 0.0f } }),
                 then (set (values), [stage] (MorkhaalAudioProcessor& p) { p.setChainOrder ("0," + juce::String ((int) stage)); }));
}

Edit preset (const char* name)
{
    return [name] (MorkhaalAudioProcessor& p) { skarn::PresetManager::loadPreset (p, name); };
}

int programOf (const char* name)
{
    const auto& presets = skarn::factoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name)
            return (int) i;
    return -1;
}

juce::MemoryBlock stateWith (const char* presetName)
{
    MorkhaalAudioProcessor source;
    skarn::PresetManager::loadPreset (source, presetName);
    juce::MemoryBlock block;
    source.getStateInformation (block);
    return block;
}

// Two factory presets far apart: another factor, another chain, other types.
// (Both bend a sine gently, so the signal's own steps stay small and the
// meter sensitive.)
constexpr const char* from = "Cathedral";
constexpr const char* to = "Sunday Kick";

// A on show with `from`, B kept aside with `to`.
Edit twoSlots()
{
    return [] (MorkhaalAudioProcessor& p)
    {
        p.getAbSlots().show (skarn::AbSlots::b);
        skarn::PresetManager::loadPreset (p, to);
        p.getAbSlots().show (skarn::AbSlots::a);
        skarn::PresetManager::loadPreset (p, from);
    };
}

// What the editor's relays do to a host-notified write: each one is heard by
// a listener that takes its time (an event sent to the page), so a whole
// setting of a few hundred writes takes far longer than the dip's fade.
struct SlowListener final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (40);
        while (std::chrono::steady_clock::now() < until)
        {
        }
    }

    void parameterGestureChanged (int, bool) override {}
};

Edit withSlowListeners (Edit setUp)
{
    return [setUp] (MorkhaalAudioProcessor& p)
    {
        static SlowListener listener; // outlives every processor: they drop it as they go
        for (auto* parameter : p.getParameters())
            parameter->addListener (&listener);
        setUp (p);
    };
}

struct Case
{
    std::string what;
    Edit setUp, change;
    std::vector<int> factors { 0, 2 };
    float amplitude = 0.5f; // lower where the stage would square the sine off
};

std::vector<Case> makeCases()
{
    std::vector<Case> cases;
    const auto wholeSetting = [&cases] (std::string what, Edit setUp, Edit change)
    {
        cases.push_back ({ std::move (what), std::move (setUp), std::move (change), { 0 }, 0.5f });
    };

    // The presets bring their own factor; the setting below is overwritten.
    wholeSetting ("preset from the page", preset (from), preset (to));
    wholeSetting ("program from the host", preset (from), [] (MorkhaalAudioProcessor& p) { p.setCurrentProgram (programOf (to)); });
    const auto restored = std::make_shared<juce::MemoryBlock> (stateWith (to));
    wholeSetting ("state restored", preset (from),
                  [restored] (MorkhaalAudioProcessor& p) { p.setStateInformation (restored->getData(), (int) restored->getSize()); });
    wholeSetting ("A/B switch", twoSlots(), [] (MorkhaalAudioProcessor& p) { p.getAbSlots().show (skarn::AbSlots::b); });
    wholeSetting ("A/B switch, every write heard slowly", withSlowListeners (twoSlots()),
                  [] (MorkhaalAudioProcessor& p) { p.getAbSlots().show (skarn::AbSlots::b); });
    wholeSetting ("A/B switch undone",
                  then (twoSlots(), [] (MorkhaalAudioProcessor& p) { p.getAbSlots().show (skarn::AbSlots::b); }),
                  [] (MorkhaalAudioProcessor& p) { p.getEditHistory().undo(); });
    wholeSetting ("A/B switch redone",
                  then (twoSlots(), [] (MorkhaalAudioProcessor& p)
                        {
                            p.getAbSlots().show (skarn::AbSlots::b);
                            p.getEditHistory().undo();
                        }),
                  [] (MorkhaalAudioProcessor& p) { p.getEditHistory().redo(); });

    // Each kind's switch, both ways, with settings that make it heard.
    struct Switched
    {
        Stage stage;
        std::vector<std::pair<juce::String, float>> heard;
    };
    const Switched switched[] = {
        { Stage::eq2, { { skarn::pid::eqBand (2, 2, "gain"), 12.0f }, { skarn::pid::eqBand (2, 2, "freq"), 200.0f } } },
        { Stage::dist1, { { skarn::pid::dist (1, "drive"), 90.0f } } },
        { Stage::shaper1, { { skarn::pid::shaper (1, "amount"), 90.0f } } },
        { Stage::clip1, { { skarn::pid::clip (1, "drive"), 24.0f } } },
        { Stage::filter1, { { skarn::pid::filter (1, "cutoff"), 300.0f }, { skarn::pid::filter (1, "resonance"), 60.0f } } },
        { Stage::phaser1, { { skarn::pid::phaser (1, "mix"), 100.0f } } },
        { Stage::flanger1, { { skarn::pid::flanger (1, "mix"), 100.0f } } },
        { Stage::reverb1, { { skarn::pid::reverb (1, "mix"), 100.0f } } },
    };
    for (const auto& s : switched)
    {
        const auto id = skarn::pid::switchId (s.stage);
        auto on = s.heard, off = s.heard;
        on.push_back ({ id, 1.0f });
        off.push_back ({ id, 0.0f });
        cases.push_back ({ (skarn::pid::stageName ((int) s.stage) + " switched off").toStdString(), only (s.stage, on), set ({ { id, 0.0f } }) });
        cases.push_back ({ (skarn::pid::stageName ((int) s.stage) + " switched on").toStdString(), only (s.stage, off), set ({ { id, 1.0f } }) });
    }

    // Types, curves and slopes.
    const auto choice = [&cases] (std::string what, Stage stage, std::vector<std::pair<juce::String, float>> before, juce::String id, float value,
                                  float amplitude = 0.5f)
    {
        cases.push_back ({ std::move (what), only (stage, std::move (before)), set ({ { id, value } }), { 0, 2 }, amplitude });
    };
    choice ("distortion type", Stage::dist1, { { skarn::pid::dist (1, "drive"), 30.0f }, { skarn::pid::dist (1, "type"), 0.0f } }, skarn::pid::dist (1, "type"), 5.0f, 0.1f);
    choice ("shaper curve", Stage::shaper1, { { skarn::pid::shaper (1, "amount"), 30.0f }, { skarn::pid::shaper (1, "type"), 0.0f } }, skarn::pid::shaper (1, "type"), 4.0f, 0.1f);
    choice ("EQ band type", Stage::eq2, { { skarn::pid::eqBand (2, 2, "gain"), 15.0f }, { skarn::pid::eqBand (2, 2, "type"), 0.0f } }, skarn::pid::eqBand (2, 2, "type"), 4.0f);
    choice ("filter type", Stage::filter1, { { skarn::pid::filter (1, "cutoff"), 300.0f }, { skarn::pid::filter (1, "type"), 0.0f } }, skarn::pid::filter (1, "type"), 1.0f);
    choice ("filter slope", Stage::filter1, { { skarn::pid::filter (1, "cutoff"), 150.0f }, { skarn::pid::filter (1, "slope"), 0.0f } }, skarn::pid::filter (1, "slope"), 4.0f);
    choice ("phaser stages", Stage::phaser1, { { skarn::pid::phaser (1, "mix"), 100.0f }, { skarn::pid::phaser (1, "stages"), 0.0f } }, skarn::pid::phaser (1, "stages"), 4.0f);

    // The oversampling factor, with a blend so the dry path's delay is heard.
    const std::pair<float, float> factors[] = { { 0.0f, 1.0f }, { 1.0f, 3.0f }, { 3.0f, 2.0f }, { 2.0f, 0.0f } };
    for (const auto& [a, b] : factors)
        cases.push_back ({ "oversampling " + std::to_string ((int) a) + " -> " + std::to_string ((int) b),
                           only (Stage::dist1, { { skarn::pid::dist (1, "drive"), 30.0f }, { skarn::pid::dryWet, 60.0f }, { skarn::pid::oversample, a } }),
                           set ({ { skarn::pid::oversample, b } }), { 0 }, 0.2f });
    return cases;
}
} // namespace

// MORKHAAL_PRINT_CLICKS=1 prints every measurement.
TEST (ClickFreeSettingChanges, NoChangeMadeWhileAudioRunsJumpsBeyondTheSignalsOwnSteps)
{
    const bool printing = std::getenv ("MORKHAAL_PRINT_CLICKS") != nullptr;

    for (const auto& c : makeCases())
    {
        for (const int factor : c.factors)
        {
            ClickRun run;
            run.setUp = c.setUp;
            run.change = c.change;
            run.oversampling = factor; // a case may set its own in setUp, which comes after
            run.amplitude = c.amplitude;

            for (const auto when : { ClickRun::When::between, ClickRun::When::duringBlocks })
            {
                const auto r = run.measure (when);
                const auto how = when == ClickRun::When::between ? "between blocks" : "while blocks run";
                if (printing)
                    std::cout << std::left << std::setw (32) << c.what << " os " << run.oversampling << ' ' << std::setw (16) << how
                              << std::right << std::fixed << std::setprecision (4) << "  jump " << r.jump << "  own " << r.own
                              << "  beyond " << r.excess() << '\n';

                EXPECT_LE (r.excess(), largestClickBeyond) << c.what << " at oversampling " << run.oversampling << ", " << how
                                                           << ": jump " << r.jump << ", the signal's own " << r.own;
            }
        }
    }
}

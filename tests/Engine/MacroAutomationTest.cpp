// The macro knobs moved by the host, with no editor open: the stages follow
// on the message thread, once however many moves came in, and never over
// what a preset or a restored state has just set.

#include "Presets/FactoryPresets.h"
#include "Engine/Macros.h"
#include "Presets/PresetManager.h"
#include "MessageLoop.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace morkhaal::test;

namespace
{
/** Moves a parameter the way a plug-in wrapper does for host automation:
    on the host's audio thread, not the message thread. */
void automate (MorkhaalAudioProcessor& p, const juce::String& id, float plainValue)
{
    std::thread audio ([&] { setParam (p, id, plainValue); });
    audio.join();
}

struct Knobs
{
    float crunch = 35, body = 50, punch = 50, space = 0;
};

void expectMacroTargets (const MorkhaalAudioProcessor& p, const Knobs& k, const juce::String& context)
{
    for (const auto& t : skarn::macroTargets (0.01f * k.crunch, 0.01f * k.body, 0.01f * k.punch, 0.01f * k.space))
        EXPECT_NEAR (getParam (p, t.id), t.value, 1.0e-3f * juce::jmax (1.0f, std::abs (t.value))) << context << ": " << t.id;
}

/** Records which parameters the host hears about. */
struct HostLog : juce::AudioProcessorListener
{
    juce::StringArray ids;
    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float) override
    {
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p->getParameters()[index])->getParameterID());
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace

TEST (MacroAutomation, EachKnobMovesItsStagesOnTheMessageThread)
{
    const struct
    {
        const char* id;
        float value;
        Knobs knobs;
    } cases[] {
        { skarn::pid::macroCrunch, 100.0f, { 100, 50, 50, 0 } },
        { skarn::pid::macroBody, 0.0f, { 35, 0, 50, 0 } },
        { skarn::pid::macroPunch, 80.0f, { 35, 50, 80, 0 } },
        { skarn::pid::macroSpace, 60.0f, { 35, 50, 50, 60 } },
    };

    for (const auto& c : cases)
    {
        MorkhaalAudioProcessor p;
        setParam (p, "ds1_drive", 3.0f);
        automate (p, c.id, c.value);

        // Nothing on the thread that moved the knob.
        EXPECT_FLOAT_EQ (getParam (p, "ds1_drive"), 3.0f) << c.id;

        turnMessageLoop();
        expectMacroTargets (p, c.knobs, c.id);
    }
}

TEST (MacroAutomation, ManyMovesBetweenTwoTurnsWriteTheStagesOnce)
{
    MorkhaalAudioProcessor p;
    HostLog log;
    p.addListener (&log);

    std::thread audio ([&] {
        for (int i = 0; i <= 100; ++i)
            setParam (p, skarn::pid::macroCrunch, (float) i);
    });
    audio.join();
    turnMessageLoop();
    p.removeListener (&log);

    expectMacroTargets (p, { 100, 50, 50, 0 }, "after a sweep");
    EXPECT_EQ (log.ids.size(), 101 + skarn::numMacroTargets);
    EXPECT_EQ (log.ids[101], "ds1_drive");
}

TEST (MacroAutomation, PresetsAndRestoredStatesKeepWhatTheySet)
{
    // A sound whose stage values disagree with its own macro knobs, as
    // after hand edits in the full view.
    juce::MemoryBlock session;
    {
        MorkhaalAudioProcessor source;
        setParam (source, skarn::pid::macroCrunch, 90.0f);
        setParam (source, skarn::pid::macroSpace, 70.0f);
        setParam (source, "ds1_drive", 12.0f);
        setParam (source, "rv1_mix", 3.0f);
        source.getStateInformation (session);
    }

    const auto* rotterdam = skarn::findFactory ("Rotterdam");
    ASSERT_NE (rotterdam, nullptr);
    float rotterdamDrive = 0.0f;
    for (const auto& s : rotterdam->settings)
        if (s.id == "ds1_drive")
            rotterdamDrive = s.value;

    const struct
    {
        const char* what;
        std::function<void (MorkhaalAudioProcessor&)> load;
        float drive;
    } cases[] {
        { "a restored state", [&] (MorkhaalAudioProcessor& p) { p.setStateInformation (session.getData(), (int) session.getSize()); }, 12.0f },
        { "a factory preset", [] (MorkhaalAudioProcessor& p) { skarn::PresetManager::loadPreset (p, "Rotterdam"); }, rotterdamDrive },
    };

    for (const auto& c : cases)
    {
        for (const bool knobMovedJustBefore : { false, true })
        {
            MorkhaalAudioProcessor p;
            setParam (p, skarn::pid::macroBody, 10.0f);
            turnMessageLoop();

            // A host move that the message thread has not got to yet is
            // overtaken by the load.
            if (knobMovedJustBefore)
                automate (p, skarn::pid::macroPunch, 95.0f);

            c.load (p);
            turnMessageLoop();
            EXPECT_FLOAT_EQ (getParam (p, "ds1_drive"), c.drive) << c.what << (knobMovedJustBefore ? ", knob moved just before" : "");
        }
    }

    // Moved afterwards, the knobs act again.
    MorkhaalAudioProcessor p;
    p.setStateInformation (session.getData(), (int) session.getSize());
    automate (p, skarn::pid::macroBody, 20.0f);
    turnMessageLoop();
    expectMacroTargets (p, { 90, 20, 50, 70 }, "moved after the restore");
}

TEST (MacroAutomation, AnAutomatedRampRendersTheSameOfflineAsInRealtimeAndEveryTime)
{
    // The host moves Crunch every block on its audio thread. Offline the
    // message thread may never get a turn; in realtime it turns whenever it
    // does. The stages must follow the knob at the block it moved in, either
    // way, so every render is the same.
    const auto render = [] (bool nonRealtime, int messageTurnsEvery)
    {
        MorkhaalAudioProcessor p;
        skarn::PresetManager::loadPreset (p, "Init");
        p.setNonRealtime (nonRealtime);
        p.prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> buffer (2, 256), out (2, 256 * 40);
        for (int b = 0; b < 40; ++b)
        {
            setParam (p, skarn::pid::macroCrunch, 2.5f * (float) b);
            fillSine (buffer, 0.4f, 90.0, 48000.0, b * 256);
            process (p, buffer);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * 256, buffer, c, 0, 256);
            if (messageTurnsEvery > 0 && b % messageTurnsEvery == 0)
                turnMessageLoop (25);
        }
        return out;
    };

    const auto offline = render (true, 0);
    const auto same = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (! juce::exactlyEqual (a.getSample (c, i), b.getSample (c, i)))
                    return i;
        return -1;
    };

    EXPECT_EQ (same (render (true, 0), offline), -1) << "a second offline render";
    EXPECT_EQ (same (render (false, 3), offline), -1) << "realtime, the message thread turning now and then";
    EXPECT_EQ (same (render (false, 1), offline), -1) << "realtime, the message thread turning every block";

    // And the stages did move: the same render with the knob left alone differs.
    MorkhaalAudioProcessor still;
    still.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    float largest = 0.0f;
    for (int b = 0; b < 40; ++b)
    {
        fillSine (buffer, 0.4f, 90.0, 48000.0, b * 256);
        process (still, buffer);
        for (int i = 0; i < 256; ++i)
            largest = juce::jmax (largest, std::abs (buffer.getSample (0, i) - offline.getSample (0, b * 256 + i)));
    }
    EXPECT_GT (largest, 0.05f);
}

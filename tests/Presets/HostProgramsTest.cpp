// The factory presets as the host's programs: what the host lists, that
// choosing one is a preset load like the page's, and that the calls hosts
// make for their own bookkeeping while a plug-in starts or a session is
// restored never replace the restored sound.

#include "Presets/FactoryPresets.h"
#include "MessageLoop.h"
#include "Presets/PresetManager.h"
#include "SettingAssertions.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace morkhaal::test;
using skarn::PresetManager;

namespace
{
juce::String stateXmlOf (MorkhaalAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine()) : juce::String();
}

/** Prepares and runs one block of silence: from here on the host's audio runs. */
void runAudio (MorkhaalAudioProcessor& p)
{
    if (p.getSampleRate() <= 0.0)
    {
        p.setRateAndBufferSizeDetails (48000.0, 256);
        p.prepareToPlay (48000.0, 256);
    }
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    process (p, buffer);
}

int indexOf (const juce::String& name)
{
    const auto& presets = skarn::factoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name)
            return (int) i;
    return -1;
}

/** A session a user made: a factory preset, then edited. */
juce::MemoryBlock editedSession()
{
    MorkhaalAudioProcessor p;
    PresetManager::loadPreset (p, "Straight Up");
    setParam (p, "ds1_drive", 77.0f);
    p.setChainOrder ("0,3,1");
    p.easyMode = false;
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

struct HostDisplayRecorder final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        programChanges += details.programChanged ? 1 : 0;
    }
    int programChanges = 0;
};

struct ChangeCounter final : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};
} // namespace

TEST (HostPrograms, ListTheFactoryLibraryInOrder)
{
    MorkhaalAudioProcessor p;
    const auto& presets = skarn::factoryPresets();

    ASSERT_EQ (p.getNumPrograms(), 82);
    for (int i = 0; i < p.getNumPrograms(); ++i)
        EXPECT_EQ (p.getProgramName (i), presets[(size_t) i].name) << i;
    EXPECT_EQ (p.getProgramName (82), "");
    EXPECT_EQ (p.getProgramName (-1), "");

    // The current program follows the current preset's name; a user preset
    // names no program at all, so that every program, Init included, differs
    // from the current one and can be picked (hosts pass on only a change).
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.setCurrentPresetName ("Cathedral");
    EXPECT_EQ (p.getCurrentProgram(), indexOf ("Cathedral"));
    p.setCurrentPresetName ("My Own Kick");
    EXPECT_EQ (p.getCurrentProgram(), skarn::HostPrograms::none);

    setParam (p, "ds1_drive", 91.0f);
    p.setCurrentProgram (0);
    EXPECT_EQ (p.getCurrentPresetName(), "Init");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_NE (getParam (p, "ds1_drive"), 91.0f);
}

TEST (HostPrograms, ChoosingOneLoadsWhatTheEditorsListLoads)
{
    // Both instances go from preset to preset, so every load starts from the
    // previous one's sound, not only from the defaults. The view settings
    // are the session's and stay.
    MorkhaalAudioProcessor viaHost, viaList;
    for (auto* p : { &viaHost, &viaList })
    {
        p->easyMode = false;
        p->selectedStage = 7;
    }
    runAudio (viaHost);

    const int order[] = { 5, 81, 0, 58, 27, 66, 80, 1, 17, 40 };
    for (int i = 0; i < viaHost.getNumPrograms(); ++i)
    {
        const auto program = i < (int) std::size (order) ? order[i] : i;
        const auto name = viaHost.getProgramName (program);

        viaHost.setCurrentProgram (program);
        PresetManager::loadPreset (viaList, name);

        EXPECT_EQ (stateXmlOf (viaHost), stateXmlOf (viaList)) << name;
        EXPECT_EQ (viaHost.getCurrentProgram(), program) << name;
    }

    EXPECT_FALSE (viaHost.easyMode.load());
    EXPECT_EQ (viaHost.selectedStage.load(), 7);
}

TEST (HostPrograms, CallsBeforeAudioRunsKeepTheRestoredSession)
{
    const auto session = editedSession();
    const auto straightUp = indexOf ("Straight Up");

    struct Case
    {
        const char* what;
        bool audioBeforeRestore;
        bool restore;
        bool audioAfterRestore;
        int program;
        bool loads;
    };
    const Case cases[] = {
        { "a fresh instance, before any audio (a host applying a preset at once)", false, false, false, 5, true },
        { "a restored session, before any audio", false, true, false, 0, false },
        { "a restored session, the host setting its program again", false, true, false, straightUp, false },
        { "restored while audio runs, before the next block", true, true, false, 0, false },
        { "the first block after the restore has run", false, true, true, 0, true },
        { "a fresh instance whose audio runs", true, false, false, 5, true },
    };

    for (const auto& c : cases)
    {
        MorkhaalAudioProcessor p;
        if (c.audioBeforeRestore)
            runAudio (p);
        if (c.restore)
        {
            p.setStateInformation (session.getData(), (int) session.getSize());
            EXPECT_EQ (p.getCurrentProgram(), straightUp) << c.what;
        }
        if (c.audioAfterRestore)
            runAudio (p);

        const auto before = stateXmlOf (p);
        p.setCurrentProgram (c.program);
        const auto after = stateXmlOf (p);

        if (c.loads)
        {
            EXPECT_NE (after, before) << c.what;
            EXPECT_EQ (p.getCurrentPresetName(), p.getProgramName (c.program)) << c.what;
        }
        else
        {
            EXPECT_EQ (after, before) << c.what;
        }
    }
}

TEST (HostPrograms, EditorAndHostFollowTheLoads)
{
    MorkhaalAudioProcessor p;
    HostDisplayRecorder host;
    ChangeCounter editor;
    p.addListener (&host);
    p.getHostPrograms().addChangeListener (&editor);

    // Held after a restore: nothing loads, nobody is told.
    const auto session = editedSession();
    p.setStateInformation (session.getData(), (int) session.getSize());
    turnMessageLoop (60);
    const auto hostChangesBefore = host.programChanges;
    p.setCurrentProgram (3);
    turnMessageLoop (60);
    EXPECT_EQ (editor.changes, 0);
    EXPECT_EQ (host.programChanges, hostChangesBefore);

    // A program from the host's menu: the editor hears of it (the page has
    // no answer of its own to go by), and so does the host.
    runAudio (p);
    host.programChanges = 0;
    p.setCurrentProgram (3);
    turnMessageLoop (60);
    EXPECT_EQ (editor.changes, 1);
    EXPECT_EQ (host.programChanges, 1);

    // A preset from the page: its answer tells the page; the host's menu follows.
    PresetManager::loadPreset (p, "Hardcore");
    turnMessageLoop (60);
    EXPECT_EQ (editor.changes, 1);
    EXPECT_EQ (host.programChanges, 2);
    EXPECT_EQ (p.getCurrentProgram(), indexOf ("Hardcore"));

    p.getHostPrograms().removeChangeListener (&editor);
    p.removeListener (&host);
}

TEST (HostPrograms, AChoiceOnTheHostsOwnThreadBeforeAnyAudioLoads)
{
    // An LV2 host applies a preset on its own thread right after creating
    // the plug-in, before any audio (as `jalv -p NAME` does).
    MorkhaalAudioProcessor p;
    std::thread host ([&p] { EXPECT_TRUE (p.getHostPrograms().choose (indexOf ("Cathedral"))); });
    host.join();
    EXPECT_EQ (p.getCurrentPresetName(), "Cathedral");
    EXPECT_EQ (p.getCurrentProgram(), indexOf ("Cathedral"));
}

TEST (HostPrograms, AProgramIsOneUndoStep)
{
    MorkhaalAudioProcessor p;
    runAudio (p);
    skarn::PresetManager::loadPreset (p, "Straight Up");
    setParam (p, "ds1_drive", 66.0f);
    p.getEditHistory().clear();
    const auto before = skarn::captureSetting (p);

    p.setCurrentProgram (indexOf ("Cathedral"));
    const auto after = skarn::captureSetting (p);
    EXPECT_EQ (p.getEditHistory().numUndoSteps(), 1);

    ASSERT_TRUE (p.getEditHistory().undo());
    expectSameSetting (skarn::captureSetting (p), before, "the program undone");
    ASSERT_TRUE (p.getEditHistory().redo());
    expectSameSetting (skarn::captureSetting (p), after, "the program redone");
}

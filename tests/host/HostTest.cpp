// The built VST3 and LV2, loaded through JUCE's hosting classes and driven
// the way a DAW drives them: opened at the usual rates and block sizes,
// automated from the audio thread while another thread saves and restores,
// fuzzed, saved and restored, shown in a window while audio runs, and asked
// for channel layouts. Every test runs once per format.
#include "HostedPlugin.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <thread>

#include <unistd.h>

using namespace morkhaal::host;

namespace morkhaal::host
{
// Names the format in test names and messages instead of its bytes.
void PrintTo (Format format, std::ostream* os)
{
    *os << formatName (format);
}
} // namespace morkhaal::host

namespace
{
constexpr int watchdogMs = 60000;

/** Runs the message loop until `finished` holds; false if `timeoutMs` passed
    first. The VST3 host's state calls from other threads lock the message
    thread, so it must keep dispatching while those threads work. */
bool pumpUntil (const std::function<bool()>& finished, int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (! finished())
    {
        if (juce::Time::getMillisecondCounter() - start > (juce::uint32) timeoutMs)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Threads that never finished cannot be joined, and the instance they use
    cannot be destroyed under them: the failure is reported and the program
    ends here rather than hanging the run. */
[[noreturn]] void abandonHungThreads (const juce::String& what)
{
    ADD_FAILURE() << what;
    std::fflush (stdout);
    std::fflush (stderr);
    std::_Exit (1);
}

void prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
{
    instance.releaseResources();
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);
}

int channelsOf (const juce::AudioPluginInstance& instance)
{
    return juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
}

juce::String rateText (double sampleRate)
{
    return juce::String (sampleRate, 0) + " Hz";
}

/** Processes `numBlocks` blocks of silence, so that parameter values set by
    the host have reached the plug-in's processor. */
void processSilence (juce::AudioPluginInstance& instance, int blockSize, int numBlocks)
{
    juce::AudioBuffer<float> silence (channelsOf (instance), blockSize * numBlocks);
    silence.clear();
    renderInPlace (instance, silence, { blockSize });
}

/** The differences between two parameter snapshots of one format, as text. */
juce::String parameterMismatches (juce::AudioPluginInstance& named, const std::vector<float>& expected,
                                  const std::vector<float>& actual)
{
    if (expected.size() != actual.size())
        return juce::String ((int) actual.size()) + " parameters instead of " + juce::String ((int) expected.size());

    juce::StringArray lines;
    int count = 0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        if (std::abs (expected[i] - actual[i]) <= 1.0e-6f)
            continue;
        if (++count <= 8)
            lines.add (named.getParameters()[(int) i]->getName (64) + " " + juce::String (expected[i], 7)
                       + " became " + juce::String (actual[i], 7));
    }
    if (count > 8)
        lines.add ("... " + juce::String (count - 8) + " more");
    return lines.joinIntoString ("; ");
}

/** The parameters whose saved value text differs between two plug-in state
    XMLs (PARAM children, matched by id), as text. */
juce::String savedValueDifferences (const juce::XmlElement& expected, const juce::XmlElement& actual,
                                    double relativeTolerance)
{
    juce::StringArray lines;
    int count = 0;
    for (auto* a : expected.getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = a->getStringAttribute ("id");
        auto* b = actual.getChildByAttribute ("id", id);
        const auto was = a->getStringAttribute ("value");
        const auto now = b != nullptr ? b->getStringAttribute ("value") : juce::String ("(missing)");
        const auto close = b != nullptr && was.containsOnly ("0123456789.-e") && now.containsOnly ("0123456789.-e")
                        && std::abs (was.getDoubleValue() - now.getDoubleValue())
                               <= relativeTolerance * std::abs (was.getDoubleValue());
        if (was != now && ! close && ++count <= 8)
            lines.add (id + " " + was + " became " + now);
    }
    if (count > 8)
        lines.add ("... " + juce::String (count - 8) + " more");
    return lines.joinIntoString ("; ");
}

/** Whether a shared library whose path contains `fragment` is mapped into
    this process. */
bool isMapped (const char* fragment)
{
    return juce::File ("/proc/self/maps").loadFileAsString().contains (fragment);
}

/** Child processes of this program (the plug-in's web view helpers). */
juce::StringArray childProcesses()
{
    juce::StringArray found;
    const auto self = juce::String ((int) getpid());
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        // pid (comm) state ppid ...; comm may itself hold spaces or brackets.
        const auto afterName = stat.fromLastOccurrenceOf (")", false, false).trim();
        const auto fields = juce::StringArray::fromTokens (afterName, " ", {});
        if (fields.size() > 1 && fields[1] == self)
            found.add (entry.getFile().getFileName() + " " + stat.fromFirstOccurrenceOf ("(", false, false)
                                                                  .upToLastOccurrenceOf (")", false, false));
    }
    return found;
}

/** A hosted editor in a window on the desktop; closed (window first, then
    editor) on destruction. */
struct EditorWindow
{
    EditorWindow (juce::AudioPluginInstance& instance, const juce::String& title)
    {
        editor.reset (instance.createEditorIfNeeded());
        if (editor == nullptr)
            return;
        window = std::make_unique<juce::DocumentWindow> (title, juce::Colours::black, juce::DocumentWindow::closeButton);
        window->setUsingNativeTitleBar (true);
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (40, 40);
        window->setVisible (true);
    }

    ~EditorWindow() { close(); }

    void close()
    {
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
        editor.reset();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;

    JUCE_DECLARE_NON_COPYABLE (EditorWindow)
};

/** Processes looped drum hits on its own thread until stopped, with a little
    automation, at roughly the pace of real time. */
class AudioThread
{
public:
    AudioThread (juce::AudioPluginInstance& p, double sampleRate, int blockSizeIn)
        : instance (p), blockSize (blockSizeIn),
          kicks (makeKicks (sampleRate, channelsOf (p), (int) sampleRate, -0.1f)),
          blockMs (1000.0 * blockSizeIn / sampleRate)
    {
        auto* ceiling = findParameter (p, "Ceiling");
        for (auto* parameter : automatableParameters (p))
            if (parameter != ceiling)
                automated.push_back (parameter);
        ceilingDb = ceiling != nullptr ? ceilingDbFromNormalised (ceiling->getValue()) : ceilingMaxDb;
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        stopRequested = true;
        if (thread.joinable())
            thread.join();
    }

    const OutputCheck& output() const { return check; }
    int blocksDone() const { return blocks.load(); }

private:
    void run()
    {
        juce::Random random (99);
        juce::AudioBuffer<float> block (kicks.getNumChannels(), blockSize);
        for (juce::int64 position = 0; ! stopRequested; position += blockSize)
        {
            const auto from = (int) (position % (kicks.getNumSamples() - blockSize));
            for (int c = 0; c < block.getNumChannels(); ++c)
                block.copyFrom (c, 0, kicks, c, from, blockSize);
            for (int k = 0; k < 2 && ! automated.empty(); ++k)
                automated[(size_t) random.nextInt ((int) automated.size())]->setValue (random.nextFloat());

            processHosted (instance, block);
            check.add (block, position, ceilingDb);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds ((int) (blockMs * 500.0)));
        }
    }

    juce::AudioPluginInstance& instance;
    const int blockSize;
    const juce::AudioBuffer<float> kicks;
    const double blockMs;
    std::vector<juce::AudioProcessorParameter*> automated;
    float ceilingDb = ceilingDefaultDb;
    OutputCheck check;
    std::atomic<bool> stopRequested { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

//==============================================================================
class HostedPlugin : public ::testing::TestWithParam<Format>
{
protected:
    Format format() const { return GetParam(); }
    juce::String name() const { return formatName (GetParam()); }

    std::unique_ptr<juce::AudioPluginInstance> open (double sampleRate, int blockSize)
    {
        juce::String error;
        auto instance = openInstance (format(), sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << name() << ": could not open at " << rateText (sampleRate)
                                      << ", block " << blockSize << ": " << error;
        return instance;
    }

    /** An instance with every parameter at a random value (discrete ones on
        one of their steps) that has processed some audio, optionally with its
        chain replaced through the state XML, and what it reports.

        The instance is restored from its own state before it is read: a value
        a host sets reaches an AudioParameterFloat as a float in the
        parameter's own units, and a restore passes it through the layout's
        normalise and denormalise steps, so near the bottom of a strongly
        skewed frequency range the normalised value the host set is not the
        one the plug-in can hold (0.0137378 is held as 0.0136935, 20.00004 Hz),
        and two float values may differ by a step. What the plug-in reports
        after reading its own state is what any later restore must give back. */
    struct Source
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::MemoryBlock state;
        std::vector<float> values;
        juce::String chain;
    };

    Source makeSource (int seed, const char* chain)
    {
        Source s;
        s.instance = open (48000.0, 512);
        if (s.instance == nullptr)
            return s;
        auto& x = *s.instance;
        prepare (x, 48000.0, 512);

        juce::Random random (seed);
        for (auto* parameter : automatableParameters (x))
        {
            auto value = random.nextFloat();
            if (parameter->isDiscrete() && parameter->getNumSteps() > 1)
            {
                const auto steps = (float) (parameter->getNumSteps() - 1);
                value = std::round (value * steps) / steps;
            }
            parameter->setValue (value);
        }
        auto kicks = makeKicks (48000.0, channelsOf (x), 512 * 8, -0.1f);
        renderInPlace (x, kicks, { 512 });

        juce::MemoryBlock saved;
        x.getStateInformation (saved);

        if (chain != nullptr)
        {
            juce::String error;
            auto xml = pluginStateXml (format(), saved, error);
            EXPECT_NE (xml, nullptr) << name() << ": " << error;
            if (xml == nullptr)
                return s;
            xml->setAttribute ("chain", chain);
            saved = withPluginStateXml (format(), saved, *xml, error);
            EXPECT_FALSE (saved.isEmpty()) << name() << ": " << error;
        }

        x.setStateInformation (saved.getData(), (int) saved.getSize());
        settleAfterRestore (x);
        x.getStateInformation (s.state);
        s.values = parameterValues (x);
        s.chain = chainOf (format(), x);
        return s;
    }

    /** The LV2 host learns parameter values from the messages the plug-in
        sends while it runs, so until the first block after a restore it
        still shows the old ones; one short block of silence brings it up to
        date. The VST3 host reads them back at once and gets nothing. */
    void settleAfterRestore (juce::AudioPluginInstance& p)
    {
        if (format() != Format::lv2)
            return;
        prepare (p, 48000.0, 512);
        processSilence (p, 64, 1);
    }
};

//==============================================================================
TEST_P (HostedPlugin, OpensColdAndWarmAtEveryRateAndBlockSize)
{
    const auto firstInProcess = instancesOpened (format()) == 0;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> alreadyOpen;

    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto opening = alreadyOpen.empty() ? juce::String (firstInProcess ? "cold" : "first of this test")
                                                 : "warm, " + juce::String ((int) alreadyOpen.size()) + " already open";
        auto instance = open (sampleRate, 512);
        ASSERT_NE (instance, nullptr);

        auto* ceiling = findParameter (*instance, "Ceiling");
        ASSERT_NE (ceiling, nullptr) << name() << ": no single parameter named Ceiling";
        const auto ceilingDb = ceilingDbFromNormalised (ceiling->getValue());
        EXPECT_NEAR (ceilingDb, ceilingDefaultDb, 0.01) << name() << ": the ceiling of a fresh instance";

        const auto render = [&] (const juce::String& setting, int preparedBlock, const std::vector<int>& fed)
        {
            prepare (*instance, sampleRate, preparedBlock);
            for (const auto peakDb : { -0.1f, 11.9f })
            {
                auto audio = makeKicks (sampleRate, channelsOf (*instance), (int) (0.6 * sampleRate), peakDb);
                OutputCheck out;
                renderInPlace (*instance, audio, fed, {}, [&] (const juce::AudioBuffer<float>& block, int start)
                               { out.add (block, start, ceilingDb); });
                const auto where = name() + ", " + opening + ", " + rateText (sampleRate) + ", " + setting
                                   + ", kicks peaking at " + juce::String (peakDb) + " dBFS: ";
                EXPECT_TRUE (out.passed()) << where << out.describe();
                // A plug-in that fell silent would pass every check above.
                EXPECT_GT (out.peakDb(), -40.0f) << where << "the output is all but silent";
            }
        };

        for (const auto blockSize : { 64, 128, 256, 512, 1024 })
            render ("block " + juce::String (blockSize), blockSize, { blockSize });
        render ("prepared for 512, fed 1, 17, 100 and 511", 512, { 1, 17, 100, 511 });

        instance->releaseResources();
        alreadyOpen.push_back (std::move (instance));
    }
}

TEST_P (HostedPlugin, AutomationOnTheAudioThreadWithStateCallsOnAnother)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512, step = 32, minBlocks = 120, minStateRounds = 5;

    auto instance = open (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    auto& p = *instance;
    prepare (p, sampleRate, blockSize);

    // The ceiling stays where it is, so that every state the other thread
    // restores keeps the limit the output is held to.
    auto* ceiling = findParameter (p, "Ceiling");
    ASSERT_NE (ceiling, nullptr);
    const auto ceilingDb = ceilingDbFromNormalised (ceiling->getValue());
    auto automated = automatableParameters (p);
    automated.erase (std::find (automated.begin(), automated.end(), ceiling));

    const auto channels = channelsOf (p);
    const auto kicks = makeKicks (sampleRate, channels, (int) sampleRate, 11.9f);

    std::atomic<bool> audioDone { false }, stateDone { false }, stateStarted { false };
    std::atomic<int> blocksDone { 0 }, stateRounds { 0 }, emptyStates { 0 };
    OutputCheck out;

    std::thread audio ([&]
    {
        juce::Random random (1234);
        juce::AudioBuffer<float> block (channels, blockSize);
        while (! stateStarted)
            std::this_thread::yield();

        // Enough blocks, and never fewer than a few complete state round trips
        // underneath them.
        for (int b = 0; b < minBlocks || (stateRounds < minStateRounds && b < 40 * minBlocks); ++b)
        {
            const auto from = (b * blockSize) % (kicks.getNumSamples() - blockSize);
            for (int c = 0; c < channels; ++c)
                block.copyFrom (c, 0, kicks, c, from, blockSize);

            for (int s = 0; s < blockSize; s += step)
            {
                for (int k = 0; k < 4; ++k)
                    automated[(size_t) random.nextInt ((int) automated.size())]->setValue (random.nextFloat());
                juce::AudioBuffer<float> sub (block.getArrayOfWritePointers(), channels, s, step);
                processHosted (p, sub);
                out.add (sub, (juce::int64) b * blockSize + s, ceilingDb);
            }
            ++blocksDone;
        }
        audioDone = true;
    });

    std::thread state ([&]
    {
        stateStarted = true;
        while (! audioDone)
        {
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            if (saved.isEmpty())
                ++emptyStates;
            else
                p.setStateInformation (saved.getData(), (int) saved.getSize());
            ++stateRounds;
        }
        stateDone = true;
    });

    if (! pumpUntil ([&] { return audioDone && stateDone; }, watchdogMs))
        abandonHungThreads (name() + ": the automation and state threads had not finished after "
                            + juce::String (watchdogMs / 1000) + " s (audio thread "
                            + (audioDone ? "finished" : "stuck after " + juce::String (blocksDone.load()) + " blocks")
                            + ", state thread " + (stateDone ? "finished" : "stuck after " + juce::String (stateRounds.load()) + " round trips") + ")");
    audio.join();
    state.join();

    EXPECT_TRUE (out.passed()) << name() << ", 48000 Hz, block 512 in 32-sample steps with random automation and "
                               << stateRounds.load() << " concurrent state round trips: " << out.describe();
    EXPECT_GE (stateRounds.load(), minStateRounds) << name() << ": the state thread barely ran";
    EXPECT_EQ (emptyStates.load(), 0) << name() << ": getStateInformation returned an empty block while audio ran";
}

TEST_P (HostedPlugin, FuzzedParametersKeepTheOutputFiniteAndUnderTheCeiling)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    auto instance = open (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    auto& p = *instance;
    prepare (p, sampleRate, blockSize);
    auto* ceiling = findParameter (p, "Ceiling");
    ASSERT_NE (ceiling, nullptr);

    const auto parameters = automatableParameters (p);
    const auto kicks = makeKicks (sampleRate, channelsOf (p), blockSize * 12, 11.9f);

    using Value = std::function<float (juce::Random&)>;
    const Value uniform = [] (juce::Random& r) { return r.nextFloat(); };
    const Value extreme = [] (juce::Random& r) { return r.nextBool() ? 1.0f : 0.0f; };
    const Value endsOrMiddle = [] (juce::Random& r) { return 0.5f * (float) r.nextInt (3); };
    const auto fixed = [] (float v) { return Value ([v] (juce::Random&) { return v; }); };

    const std::vector<std::pair<juce::String, Value>> rounds {
        { "random 1", uniform }, { "random 2", uniform }, { "random 3", uniform },
        { "all 0", fixed (0.0f) }, { "all 1", fixed (1.0f) }, { "all 0 again", fixed (0.0f) },
        { "all 1 again", fixed (1.0f) }, { "all 0.5", fixed (0.5f) },
        { "random 0 or 1, 1", extreme }, { "random 0 or 1, 2", extreme }, { "random 0 or 1, 3", extreme },
        { "random 0, 0.5 or 1, 1", endsOrMiddle }, { "random 0, 0.5 or 1, 2", endsOrMiddle },
        { "random 4", uniform }, { "random 5", uniform },
    };

    juce::Random random (0xf022);
    for (const auto& [label, value] : rounds)
    {
        for (auto* parameter : parameters)
            parameter->setValue (value (random));

        const auto ceilingDb = ceilingDbFromNormalised (ceiling->getValue());
        auto audio = kicks;
        OutputCheck out;
        renderInPlace (p, audio, { blockSize }, {}, [&] (const juce::AudioBuffer<float>& block, int start)
                       { out.add (block, start, ceilingDb); });
        EXPECT_TRUE (out.passed()) << name() << ", 48000 Hz, block 256, every parameter " << label
                                   << " (seed 0xf022): " << out.describe();
    }
}

//==============================================================================
// "Identical output": two instances built from the same state and prepared
// the same way start every smoothing ramp from the same value and take the
// same steps, so their renders must match to the bit. The saved instance
// itself (read back through its own state, see makeSource) is compared
// after a fresh preparation, which must leave no trace of the drums it
// processed before.
struct ChainCase
{
    const char* label;
    const char* chain; // null: the chain the instance already has
};

class StateRoundTrip : public HostedPlugin
{
protected:
    /*  VST3 restores move some float parameters by a few float steps: the
        wrapper hands values over in normalised form, and a value in the
        parameter's own units does not always survive the trip there and back
        (145.75739 Hz came back as 145.75732 Hz). That is far below anything
        audible, a difference of about -144 dBFS in the output, so for VST3 the
        restored sound may differ by less than -120 dBFS and saved values by a
        relative 1e-6. LV2 restores to the bit.
    */
    double valueTolerance() const { return format() == Format::vst3 ? 1.0e-6 : 0.0; }
    float soundTolerance() const  { return format() == Format::vst3 ? 1.0e-6f : 0.0f; }

    void expectSameSound (const juce::String& what, const juce::AudioBuffer<float>& expected,
                          const juce::AudioBuffer<float>& actual)
    {
        float largest = 0.0f;
        const auto at = firstDifference (expected, actual, largest);
        if (at >= 0 && largest <= soundTolerance())
            return;

        EXPECT_EQ (at, -1) << name() << ": " << what << " differs from sample " << at
                           << " on, by up to " << largest << " (" << juce::Decibels::gainToDecibels (largest, -300.0f) << " dBFS)";
    }

    juce::AudioBuffer<float> renderFresh (juce::AudioPluginInstance& p)
    {
        prepare (p, 48000.0, 512);
        auto audio = makeKicks (48000.0, channelsOf (p), 24000, -0.1f);
        renderInPlace (p, audio, { 512 });
        return audio;
    }
};

TEST_P (StateRoundTrip, RestoresParametersChainAndSoundOnAFreshInstance)
{
    const ChainCase cases[] { { "chain as saved", nullptr }, { "reordered chain", "0,20,6,5,4,3,2,1,9,14" } };
    int seed = 500;
    for (const auto& c : cases)
    {
        auto source = makeSource (++seed, c.chain);
        ASSERT_NE (source.instance, nullptr);
        if (c.chain != nullptr)
        {
            EXPECT_EQ (source.chain, juce::String (c.chain)) << name() << ", " << c.label << ": the edited state XML did not set the chain";
        }

        auto restored = open (48000.0, 512);
        ASSERT_NE (restored, nullptr);
        restored->setStateInformation (source.state.getData(), (int) source.state.getSize());
        settleAfterRestore (*restored);

        EXPECT_EQ (parameterMismatches (*restored, source.values, parameterValues (*restored)), "")
            << name() << ", " << c.label << ": parameters after a restore on a fresh instance";
        EXPECT_EQ (chainOf (format(), *restored), source.chain) << name() << ", " << c.label << ": chain after a restore";

        // The restored instance saves what it was given, value text for value text.
        juce::MemoryBlock resaved;
        restored->getStateInformation (resaved);
        juce::String error;
        const auto savedXml = pluginStateXml (format(), source.state, error);
        const auto resavedXml = pluginStateXml (format(), resaved, error);
        ASSERT_TRUE (savedXml != nullptr && resavedXml != nullptr) << name() << ": " << error;
        EXPECT_EQ (savedValueDifferences (*savedXml, *resavedXml, valueTolerance()), "")
            << name() << ", " << c.label << ": parameter values saved again by the restored instance";

        // A second generation: the restored instance's own state, restored again.
        juce::MemoryBlock again;
        restored->getStateInformation (again);
        auto second = open (48000.0, 512);
        ASSERT_NE (second, nullptr);
        second->setStateInformation (again.getData(), (int) again.getSize());
        settleAfterRestore (*second);

        const auto soundRestored = renderFresh (*restored);
        expectSameSound (juce::String (c.label) + ", restored state's render vs second generation's",
                         soundRestored, renderFresh (*second));
        expectSameSound (juce::String (c.label) + ", saved instance's render after a new prepare vs restored instance's",
                         renderFresh (*source.instance), soundRestored);
    }
}

TEST_P (StateRoundTrip, EveryParameterReportsExactlyTheRestoredValue)
{
    // What a validating host does: read every normalised value, set other
    // values, restore the state read before and expect the first values
    // back, to the host and not only inside the plug-in. Switches and
    // choices are also set to values on the same step as their saved one (a
    // switch that is on set to 0.63 still reads as on), which a restore
    // must put back exactly all the same.
    auto source = makeSource (31, nullptr);
    ASSERT_NE (source.instance, nullptr);
    auto& p = *source.instance;
    const auto parameters = automatableParameters (p);
    std::vector<float> expected;
    for (auto* parameter : parameters)
        expected.push_back (parameter->getValue());

    juce::Random random (2424);
    for (int round = 0; round < 4; ++round)
    {
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            auto* parameter = parameters[i];
            auto value = random.nextFloat();
            if (round % 2 == 0 && (parameter->isDiscrete() || parameter->isBoolean()))
            {
                const auto steps = (float) juce::jmax (1, parameter->getNumSteps() - 1);
                value = juce::jlimit (0.0f, 1.0f, expected[i] + (random.nextFloat() - 0.5f) * 0.9f / steps);
            }
            parameter->setValueNotifyingHost (value);
        }

        if (format() == Format::lv2)
            processSilence (p, 64, 1);

        p.setStateInformation (source.state.getData(), (int) source.state.getSize());
        settleAfterRestore (p);

        juce::StringArray wrong;
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const auto got = parameters[i]->getValue();
            const auto tolerance = parameters[i]->isDiscrete() || parameters[i]->isBoolean() ? 0.0f : 1.0e-5f;
            if (std::abs (got - expected[i]) > tolerance && wrong.size() < 8)
                wrong.add (parameters[i]->getName (64) + " " + juce::String (got) + " instead of " + juce::String (expected[i]));
        }
        EXPECT_TRUE (wrong.isEmpty()) << name() << ", round " << round << ": " << wrong.joinIntoString ("; ");
    }
}

TEST_P (StateRoundTrip, RestoreFromABackgroundThreadWhileAudioRuns)
{
    auto source = makeSource (77, "0,20,6,5,4,3,2,1,9,14");
    ASSERT_NE (source.instance, nullptr);

    auto target = open (48000.0, 512);
    ASSERT_NE (target, nullptr);
    auto& p = *target;
    prepare (p, 48000.0, 512);

    // Until the restore lands the default ceiling holds, afterwards the
    // saved one; which block sees the change is up to the threads.
    auto* ceiling = findParameter (p, "Ceiling");
    ASSERT_NE (ceiling, nullptr);
    const auto savedCeiling = ceilingDbFromNormalised (source.values[(size_t) ceiling->getParameterIndex()]);
    const auto ceilingDb = juce::jmax (ceilingDefaultDb, savedCeiling);

    const auto kicks = makeKicks (48000.0, channelsOf (p), 48000, 11.9f);
    std::atomic<bool> audioDone { false }, restoreDone { false };
    std::atomic<int> blocksDone { 0 };
    OutputCheck out;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (kicks.getNumChannels(), 512);
        for (int b = 0; b < 200 && (b < 60 || ! restoreDone); ++b)
        {
            const auto from = (b * 512) % (kicks.getNumSamples() - 512);
            for (int c = 0; c < block.getNumChannels(); ++c)
                block.copyFrom (c, 0, kicks, c, from, 512);
            processHosted (p, block);
            out.add (block, (juce::int64) b * 512, ceilingDb);
            ++blocksDone;
        }
        audioDone = true;
    });

    std::thread restore ([&]
    {
        while (blocksDone < 20 && ! audioDone)
            std::this_thread::yield();
        p.setStateInformation (source.state.getData(), (int) source.state.getSize());
        restoreDone = true;
    });

    if (! pumpUntil ([&] { return audioDone && restoreDone; }, watchdogMs))
        abandonHungThreads (name() + ": a restore on a background thread while audio ran had not finished after "
                            + juce::String (watchdogMs / 1000) + " s (restore " + (restoreDone ? "done" : "stuck")
                            + ", audio " + (audioDone ? "done" : "stuck after " + juce::String (blocksDone.load()) + " blocks") + ")");
    audio.join();
    restore.join();

    EXPECT_TRUE (out.passed()) << name() << ": audio while a background thread restored a state: " << out.describe();
    EXPECT_EQ (parameterMismatches (p, source.values, parameterValues (p)), "")
        << name() << ": parameters after a background restore while audio ran";
    EXPECT_EQ (chainOf (format(), p), source.chain) << name() << ": chain after a background restore while audio ran";
}

//==============================================================================
struct LayoutCase
{
    const char* label;
    int inputs, outputs;
    bool vst3Accepts, lv2Accepts;
};

juce::AudioChannelSet channelSet (int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

TEST_P (HostedPlugin, AcceptsMatchingMonoAndStereoLayoutsOnly)
{
    // An LV2 bundle fixes its ports, and this one declares two in and two
    // out: a host cannot ask an LV2 instance for mono at all, so that format
    // is held to refusing it.
    const LayoutCase cases[] {
        { "mono in, mono out", 1, 1, true, false },
        { "stereo in, stereo out", 2, 2, true, true },
        { "mono in, stereo out", 1, 2, false, false },
    };

    auto instance = open (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    auto& p = *instance;

    if (format() == Format::lv2)
    {
        EXPECT_EQ (p.getMainBusNumInputChannels(), 2) << name() << ": declared inputs";
        EXPECT_EQ (p.getMainBusNumOutputChannels(), 2) << name() << ": declared outputs";
    }

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channelSet (c.inputs));
        layout.outputBuses.add (channelSet (c.outputs));
        const auto expected = format() == Format::vst3 ? c.vst3Accepts : c.lv2Accepts;
        const auto before = p.getBusesLayout();

        EXPECT_EQ (p.checkBusesLayoutSupported (layout), expected) << name() << ", " << c.label << ": checkBusesLayoutSupported";
        const auto applied = p.setBusesLayout (layout);
        EXPECT_EQ (applied, expected) << name() << ", " << c.label << ": setBusesLayout";

        if (! applied)
        {
            EXPECT_TRUE (p.getBusesLayout() == before) << name() << ", " << c.label << ": a refused layout changed the instance";
            continue;
        }

        EXPECT_EQ (p.getMainBusNumInputChannels(), c.inputs) << name() << ", " << c.label;
        EXPECT_EQ (p.getMainBusNumOutputChannels(), c.outputs) << name() << ", " << c.label;

        prepare (p, 48000.0, 512);
        auto audio = makeKicks (48000.0, channelsOf (p), 24000, 11.9f);
        OutputCheck out;
        renderInPlace (p, audio, { 512 }, {}, [&] (const juce::AudioBuffer<float>& block, int start)
                       { out.add (block, start, ceilingDefaultDb); });
        EXPECT_TRUE (out.passed()) << name() << ", " << c.label << ": " << out.describe();
        p.releaseResources();
    }
}

//==============================================================================
// The editors run last: showing one makes the plug-in load the web engine's
// libraries into this process.
class HostedEditor : public HostedPlugin
{
};

/** Points the plug-in's temporary folder (TMPDIR) at a new empty folder for
    as long as it lives. */
struct PrivateTemporaryFolder
{
    PrivateTemporaryFolder()
    {
        char pattern[] = "/tmp/morkhaal-host-XXXXXX";
        if (mkdtemp (pattern) != nullptr)
            folder = juce::File (pattern);
        if (const auto* old = std::getenv ("TMPDIR"))
            previous = old;
        setenv ("TMPDIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~PrivateTemporaryFolder()
    {
        if (previous.isEmpty())
            unsetenv ("TMPDIR");
        else
            setenv ("TMPDIR", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    /** Paths, relative to the folder, of the web view loader programs in it. */
    juce::StringArray loaderCopies() const
    {
        juce::StringArray found;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        {
            const auto path = entry.getFile().getRelativePathFrom (folder);
            if (path.contains ("juce_linux_subprocess") || entry.getFile().getFileName().startsWith ("partial-"))
                found.add (path);
        }
        return found;
    }

    juce::File folder;
    juce::String previous;
};

TEST_P (HostedEditor, OpensAndClosesWhileAudioRuns)
{
    const auto before = childProcesses();
    const PrivateTemporaryFolder temporary;
    ASSERT_TRUE (temporary.folder.isDirectory());
    {
        auto instance = open (48000.0, 512);
        ASSERT_NE (instance, nullptr);
        prepare (*instance, 48000.0, 512);
        ASSERT_TRUE (instance->hasEditor()) << name();

        AudioThread audio (*instance, 48000.0, 512);
        for (int cycle = 0; cycle < 3; ++cycle)
        {
            EditorWindow shown (*instance, "Morkhaal " + name());
            ASSERT_NE (shown.editor, nullptr) << name() << ": no editor on opening " << cycle + 1;
            // The first opening starts the web view; later ones reuse what
            // the process has already loaded.
            pumpFor (cycle == 0 ? 2000 : 800);
            EXPECT_TRUE (shown.editor->isShowing()) << name() << ": editor " << cycle + 1 << " is not on screen";
            EXPECT_GT (shown.editor->getWidth() * shown.editor->getHeight(), 0) << name() << ": editor " << cycle + 1 << " has no size";
            shown.close();
            pumpFor (200);
        }
        audio.stop();
        EXPECT_GT (audio.blocksDone(), 0) << name() << ": the audio thread processed nothing";
        EXPECT_TRUE (audio.output().passed()) << name() << ": audio while the editor opened and closed: " << audio.output().describe();
        instance->releaseResources();
    }

    {
        auto unprepared = open (48000.0, 512);
        ASSERT_NE (unprepared, nullptr);
        EditorWindow shown (*unprepared, "Morkhaal " + name() + ", never prepared");
        ASSERT_NE (shown.editor, nullptr) << name() << ": no editor on an instance that was never prepared";
        pumpFor (1500);
        EXPECT_TRUE (shown.editor->isShowing()) << name() << ": the unprepared instance's editor is not on screen";
        shown.close();
        pumpFor (200);
    }

    // Every editor and instance is gone: whatever the web view started must
    // end with them, given a generous moment to do so.
    // (JUCE's desktop code asks `gsettings` for the display's scale factor on
    // its own account and stops waiting after 200 ms; on a loaded machine
    // without a session bus the query can outlive the wait here. It is not
    // the web view's and is passed over.)
    juce::StringArray left;
    pumpUntil ([&]
    {
        left = childProcesses();
        for (const auto& existing : before)
            left.removeString (existing);
        for (int i = left.size(); --i >= 0;)
            if (left[i].endsWith (" gsettings"))
                left.remove (i);
        return left.isEmpty();
    }, 10000);
    EXPECT_TRUE (left.isEmpty()) << name() << ": processes still running after every editor and instance closed: "
                                 << left.joinIntoString (", ");

    // The web view runs a small loader program that a plug-in writes out.
    // Every editor of every instance reuses one private copy of it rather
    // than leaving a new file behind each time.
    const auto copies = temporary.loaderCopies();
    ASSERT_EQ (copies.size(), 1) << name() << ": loader copies in the temporary folder after four editors: "
                                 << copies.joinIntoString (", ");
    EXPECT_TRUE (copies[0].matchesWildcard ("juce_linux_subprocess-" + juce::String ((int) getuid()) + "/helper-*", false))
        << name() << ": " << copies[0];
}

// A DAW that showed one plug-in's editor and closed the plug-in goes on
// loading others into the same process; here the same product's other
// format, whose editor is opened next. The web view loads the web engine's
// libraries into the host process, and those start threads that never end:
// should the libraries be unloaded with the plug-in, the threads run on in
// unmapped code, and the process dies as soon as the next library lands
// there. That landing depends on the address layout, so the unloading
// itself is what is checked.
class FormatAfterFormat : public HostedPlugin
{
};

TEST_P (FormatAfterFormat, EditorOfOneThenOfTheOtherInOneProcess)
{
    constexpr auto webEngine = "libjavascriptcoregtk";
    const auto other = format() == Format::vst3 ? Format::lv2 : Format::vst3;
    for (const auto f : { format(), other })
    {
        const auto label = formatName (f) + (f == format() ? " first" : " after " + name());
        juce::String error;
        auto instance = openInstance (f, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << label << ": " << error;
        prepare (*instance, 48000.0, 512);
        bool engineWhileOpen = false;
        {
            AudioThread audio (*instance, 48000.0, 512);
            EditorWindow shown (*instance, "Morkhaal " + label);
            ASSERT_NE (shown.editor, nullptr) << label;
            pumpFor (2000);
            EXPECT_TRUE (shown.editor->isShowing()) << label << ": editor not on screen";
            engineWhileOpen = isMapped (webEngine);
            shown.close();
            audio.stop();
            EXPECT_TRUE (audio.output().passed()) << label << ": " << audio.output().describe();
        }
        instance.reset();
        pumpFor (1000);
        EXPECT_FALSE (engineWhileOpen && ! isMapped (webEngine))
            << label << ": closing the plug-in unloaded the web engine (" << webEngine
            << ") from the host process while the threads it started still run";
    }
}

std::string formatLabel (const ::testing::TestParamInfo<Format>& info)
{
    return formatName (info.param).toStdString();
}

//==============================================================================
// The factory presets as the host's programs. What each must give comes from
// the engine's own preset load, written at build time.
class HostPrograms : public HostedPlugin
{
protected:
    // VST3 hands parameter values over in normalised form (see StateRoundTrip).
    double valueTolerance() const { return format() == Format::vst3 ? 1.0e-6 : 0.0; }

    /** Where the plug-in's current state differs from `expected`: parameter
        values, chain and preset name, as text. */
    juce::String differences (const juce::XmlElement& expected, juce::AudioPluginInstance& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        juce::String error;
        const auto actual = pluginStateXml (format(), block, error);
        if (actual == nullptr)
            return error;

        juce::StringArray found;
        for (const auto* attribute : { "chain", "presetName" })
            if (actual->getStringAttribute (attribute) != expected.getStringAttribute (attribute))
                found.add (juce::String (attribute) + " " + expected.getStringAttribute (attribute) + " became "
                           + actual->getStringAttribute (attribute));
        const auto values = savedValueDifferences (expected, *actual, valueTolerance());
        if (values.isNotEmpty())
            found.add (values);
        return found.joinIntoString ("; ");
    }
};

TEST_P (HostPrograms, ListsTheFactoryPresetsAndLoadsEachAsThePageDoes)
{
    const auto expected = juce::parseXML (juce::File (MORKHAAL_HOST_PROGRAM_STATES));
    ASSERT_NE (expected, nullptr) << "no expected states in " MORKHAAL_HOST_PROGRAM_STATES;
    ASSERT_EQ (expected->getNumChildElements(), 82);

    auto instance = open (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    auto& p = *instance;
    prepare (p, 48000.0, 512);
    processSilence (p, 512, 2);

    ASSERT_EQ (p.getNumPrograms(), 82) << name();

    // A VST3 host shows the programs in our order. An LV2 host finds one
    // preset per program in the bundle and orders them as it likes, so
    // there they are matched by name.
    juce::StringArray hostNames;
    for (int i = 0; i < p.getNumPrograms(); ++i)
        hostNames.add (p.getProgramName (i));

    // In list order each load starts from the previous preset's sound.
    for (auto* state : expected->getChildIterator())
    {
        const auto program = state->getIntAttribute ("program");
        const auto presetName = state->getStringAttribute ("presetName");
        const auto hostIndex = hostNames.indexOf (presetName);
        ASSERT_GE (hostIndex, 0) << name() << ": no program named " << presetName;
        EXPECT_EQ (hostNames.indexOf (presetName, false, hostIndex + 1), -1) << name() << ": two programs named " << presetName;
        if (format() == Format::vst3)
        {
            EXPECT_EQ (hostIndex, program) << name() << ", " << presetName;
        }

        p.setCurrentProgram (hostIndex);
        EXPECT_EQ (differences (*state, p), "") << name() << ", program " << program << " (" << presetName << ")";
        EXPECT_EQ (p.getCurrentProgram(), hostIndex) << name() << ", " << presetName;
    }
}

TEST_P (HostPrograms, ProgramZeroRightAfterARestoreKeepsTheSession)
{
    // A session: a program chosen while audio ran, then a knob moved.
    auto source = open (48000.0, 512);
    ASSERT_NE (source, nullptr);
    prepare (*source, 48000.0, 512);
    processSilence (*source, 512, 2);
    const auto straightUp = [&source]
    {
        for (int i = 0; i < source->getNumPrograms(); ++i)
            if (source->getProgramName (i) == "Straight Up")
                return i;
        return -1;
    }();
    ASSERT_GE (straightUp, 0) << name();
    source->setCurrentProgram (straightUp);
    automatableParameters (*source)[20]->setValueNotifyingHost (0.37f);
    processSilence (*source, 512, 2);

    juce::MemoryBlock session;
    source->getStateInformation (session);
    juce::String error;
    const auto sessionXml = pluginStateXml (format(), session, error);
    ASSERT_NE (sessionXml, nullptr) << name() << ": " << error;
    ASSERT_EQ (sessionXml->getStringAttribute ("presetName"), "Straight Up") << name();

    // Reopened as hosts reopen a project: the state, then program 0 for the
    // host's own bookkeeping, before any audio; then audio runs.
    auto restored = open (48000.0, 512);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (session.getData(), (int) session.getSize());
    restored->setCurrentProgram (0);
    EXPECT_EQ (differences (*sessionXml, *restored), "") << name() << ": right after program 0";

    prepare (*restored, 48000.0, 512);
    processSilence (*restored, 512, 2);
    EXPECT_EQ (differences (*sessionXml, *restored), "") << name() << ": once audio ran";
}

TEST_P (HostPrograms, AProgramChosenBeforeAnyAudioLoads)
{
    // An LV2 host may apply a preset right after creating the plug-in, before
    // it is even activated (`jalv -p NAME`); the user asked for that sound.
    auto instance = open (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    auto& p = *instance;
    int cathedral = -1;
    for (int i = 0; i < p.getNumPrograms(); ++i)
        if (p.getProgramName (i) == "Cathedral")
            cathedral = i;
    ASSERT_GE (cathedral, 0) << name();

    p.setCurrentProgram (cathedral);
    prepare (p, 48000.0, 512);
    processSilence (p, 512, 2);

    juce::MemoryBlock block;
    p.getStateInformation (block);
    juce::String error;
    const auto xml = pluginStateXml (format(), block, error);
    ASSERT_NE (xml, nullptr) << name() << ": " << error;
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Cathedral") << name();
}

//==============================================================================
// The offline option through the formats: the host's offline flag reaches the
// plug-in, which then renders at 8x with the latency it reported in realtime.
class OfflineRender : public HostedPlugin
{
protected:
    /** A fresh instance whose state sets the oversampling choice and, if
        asked, the offline option. */
    std::unique_ptr<juce::AudioPluginInstance> configured (int oversample, bool option)
    {
        auto x = open (48000.0, 512);
        if (x == nullptr)
            return x;

        juce::MemoryBlock state;
        x->getStateInformation (state);
        juce::String error;
        auto xml = pluginStateXml (format(), state, error);
        EXPECT_NE (xml, nullptr) << name() << ": " << error;
        if (xml == nullptr)
            return nullptr;
        if (auto* param = xml->getChildByAttribute ("id", "oversample"))
            param->setAttribute ("value", oversample);
        if (option)
            xml->setAttribute ("offlineQuality", "1");
        state = withPluginStateXml (format(), state, *xml, error);
        EXPECT_FALSE (state.isEmpty()) << name() << ": " << error;

        x->setStateInformation (state.getData(), (int) state.getSize());
        settleAfterRestore (*x);
        return x;
    }

    /** Kicks rendered from a fresh preparation in one mode; `latency` gets
        what the host was told once the audio ran. */
    juce::AudioBuffer<float> renderIn (juce::AudioPluginInstance& x, bool offline, int& latency)
    {
        x.setNonRealtime (offline);
        prepare (x, 48000.0, 512);
        auto audio = makeKicks (48000.0, channelsOf (x), 24000, -0.1f);
        renderInPlace (x, audio, { 512 });
        pumpFor (50);
        latency = x.getLatencySamples();
        return audio;
    }
};

TEST_P (OfflineRender, WithTheOptionOnRendersAsRealtimeEightTimesAtTheSameLatency)
{
    auto eightTimes = configured (3, false);
    auto withOption = configured (2, true);
    ASSERT_TRUE (eightTimes != nullptr && withOption != nullptr);

    int eightTimesLatency = -1, realtimeLatency = -1, offlineLatency = -1;
    const auto expected = renderIn (*eightTimes, false, eightTimesLatency);
    renderIn (*withOption, false, realtimeLatency);
    const auto offline = renderIn (*withOption, true, offlineLatency);

    EXPECT_GT (eightTimesLatency, 0) << name();
    EXPECT_EQ (realtimeLatency, eightTimesLatency) << name() << ": realtime with the option on";
    EXPECT_EQ (offlineLatency, eightTimesLatency) << name() << ": offline with the option on";

    float largest = 0.0f;
    EXPECT_EQ (firstDifference (expected, offline, largest), -1)
        << name() << ": the offline render differs from realtime 8x by up to " << largest;
}

TEST_P (OfflineRender, AnAutomatedMacroRendersTheSameOfflineAsInRealtimeAndEveryTime)
{
    // The host ramps Crunch block by block. Offline the plug-in's message
    // thread may never turn between blocks; in realtime it turns whenever it
    // does. The stages must follow the knob at the block it moved in.
    const auto render = [this] (bool offline, bool pumping)
    {
        auto x = open (48000.0, 512);
        if (x == nullptr)
            return juce::AudioBuffer<float>();
        juce::AudioProcessorParameter* crunch = nullptr;
        for (auto* parameter : automatableParameters (*x))
            if (parameter->getName (64) == "Crunch")
                crunch = parameter;
        EXPECT_NE (crunch, nullptr) << name();
        if (crunch == nullptr)
            return juce::AudioBuffer<float>();

        x->setNonRealtime (offline);
        prepare (*x, 48000.0, 512);
        auto audio = makeKicks (48000.0, channelsOf (*x), 512 * 40, -6.0f);
        renderInPlace (*x, audio, { 512 },
                       [&] (int start, int) { crunch->setValueNotifyingHost ((float) start / (float) audio.getNumSamples()); },
                       [&] (const juce::AudioBuffer<float>&, int) { if (pumping) pumpFor (5); });
        return audio;
    };

    const auto offline = render (true, false);
    ASSERT_GT (offline.getNumSamples(), 0);
    float largest = 0.0f;
    EXPECT_EQ (firstDifference (offline, render (true, false), largest), -1)
        << name() << ": two offline renders differ by up to " << largest;
    EXPECT_EQ (firstDifference (offline, render (false, true), largest), -1)
        << name() << ": realtime, the message thread turning, differs from offline by up to " << largest;
}

INSTANTIATE_TEST_SUITE_P (Formats, OfflineRender, ::testing::Values (Format::vst3, Format::lv2), formatLabel);
INSTANTIATE_TEST_SUITE_P (Formats, HostPrograms, ::testing::Values (Format::vst3, Format::lv2), formatLabel);
INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values (Format::vst3, Format::lv2), formatLabel);
INSTANTIATE_TEST_SUITE_P (Formats, StateRoundTrip, ::testing::Values (Format::vst3, Format::lv2), formatLabel);
INSTANTIATE_TEST_SUITE_P (Formats, HostedEditor, ::testing::Values (Format::vst3, Format::lv2), formatLabel);
INSTANTIATE_TEST_SUITE_P (Formats, FormatAfterFormat, ::testing::Values (Format::vst3, Format::lv2), formatLabel);
} // namespace

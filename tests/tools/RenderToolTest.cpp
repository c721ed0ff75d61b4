// Runs the built morkhaal-render program on small generated files, the way a
// user's script would, and checks what lands on disk and on the streams.

#include "Parameters/ParameterLayout.h"
#include "Parameters/Params.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <thread>
#include <vector>

// The parent process's environment, which environment() copies for the spawned program after
// dropping HOME and every XDG_ entry.
extern char** environ;

namespace
{
/** The same samples, bit for bit, in the same shape. */
bool same (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // A difference in channel count or length returns false before any sample is read.
    // exactlyEqual counts even the smallest float difference, so only a bit-identical render
    // passes.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (! juce::exactlyEqual (a.getSample (ch, i), b.getSample (ch, i)))
                return false;
    return true;
}

struct RunResult
{
    // Stays -1 when the spawn failed or the child did not exit normally, for example when a signal
    // killed it.
    int exitCode = -1;
    juce::String out, err;
};

/** A generated input: exact sample values and how they were stored. */
struct Signal
{
    double rate = 48000.0;
    juce::AudioBuffer<float> samples;
};

enum class Container
{
    wav,
    aiff,
    flac
};

// Returns a new format object on every call; the empty return after the switch is reached only for
// a value outside the enum.
std::unique_ptr<juce::AudioFormat> formatFor (Container c)
{
    switch (c)
    {
        case Container::wav:  return std::make_unique<juce::WavAudioFormat>();
        case Container::aiff: return std::make_unique<juce::AiffAudioFormat>();
        case Container::flac: return std::make_unique<juce::FlacAudioFormat>();
    }
    return {};
}

/** Noise plus a sine, peaking below the default ceiling, on the grid of the
    given depth so the file holds it exactly (bits 32 = float). */
Signal makeSignal (int channels, double rate, int length, int bits, float amplitude = 0.9f)
{
    Signal s;
    s.rate = rate;
    s.samples.setSize (channels, length);
    // A fixed seed, so every call with the same arguments gives the same noise and each run of a
    // test sees the same input.
    juce::Random random (42);
    // For an integer depth, steps is 2^(bits-1): 16 bits gives 32768, and each value is rounded to
    // a multiple of 1/32768, which a 16-bit file stores exactly. At 32 bits steps is 0 and the
    // rounding is skipped.
    const auto steps = bits == 32 ? 0.0 : std::ldexp (1.0, bits - 1);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
        {
            // Half a sine, phase-shifted by c radians per channel, plus half uniform noise in
            // -1..1. The sum stays within ±1, so the default amplitude of 0.9 keeps it within
            // ±0.9.
            auto v = 0.5 * std::sin (0.03 * i + c) + 0.5 * (random.nextDouble() * 2.0 - 1.0);
            v *= amplitude;
            if (steps > 0.0)
                v = std::round (v * steps) / steps;
            s.samples.setSample (c, i, (float) v);
        }
    return s;
}

/** Sines of random frequency and phase below 3 kHz, where music keeps most
    of its energy: the oversampling filters delay that band by the latency
    they report (their delay at DC), while content near the top of the band
    is delayed a little more. */
Signal makeLowBandSignal (int channels, double rate, int length)
{
    Signal s;
    s.rate = rate;
    s.samples.setSize (channels, length);
    // A fixed seed, so the frequencies and phases are the same on every run and the correlation
    // lag checked against them is reproducible.
    juce::Random random (7);
    constexpr int numSines = 40;
    double freqs[numSines], phases[numSines];
    for (int k = 0; k < numSines; ++k)
    {
        // Frequencies lie between 20 and 3000 Hz.
        freqs[k] = 20.0 + random.nextDouble() * 2980.0;
        phases[k] = random.nextDouble() * juce::MathConstants<double>::twoPi;
    }
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
        {
            double v = 0.0;
            for (int k = 0; k < numSines; ++k)
                v += std::sin (juce::MathConstants<double>::twoPi * freqs[k] * i / rate + phases[k] + c);
            // Forty sines each within ±1, scaled by 0.6/40, keep every sample within ±0.6.
            s.samples.setSample (c, i, (float) (v * 0.6 / numSines));
        }
    return s;
}

/** Writes integer depths as left-justified integers, so no float rounding
    of the framework's writer stands between the signal and the file. */
void writeAudio (const juce::File& file, Container container, int bits, const Signal& s)
{
    // Removing any older file first means the writer starts on an empty file and not after earlier
    // content.
    file.deleteFile();
    auto format = formatFor (container);
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    // The writer is created with no metadata and quality index 0.
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), s.rate, (unsigned int) s.samples.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFileName().toStdString();
    // Once the writer exists it owns the stream, so the unique_ptr gives it up here; if creation
    // failed, the assertion returns first and the unique_ptr still deletes the stream.
    stream.release();

    // Float output takes the buffer as it is: 32-bit float holds every float sample exactly.
    if (bits == 32)
    {
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (s.samples, 0, s.samples.getNumSamples()));
        return;
    }

    // Each sample becomes a 32-bit left-justified integer. For example, 0.5 times 2^31 is
    // 1073741824, and a 16-bit file keeps the top 16 bits, 16384, which is 0.5 times 32768. Since
    // makeSignal put the values on the depth's grid, the dropped low bits are all zero.
    const auto scale = std::ldexp (1.0, 31);
    std::vector<std::vector<int>> ints ((size_t) s.samples.getNumChannels());
    std::vector<const int*> pointers;
    for (int c = 0; c < s.samples.getNumChannels(); ++c)
    {
        for (int i = 0; i < s.samples.getNumSamples(); ++i)
            ints[(size_t) c].push_back ((int) juce::jlimit (-scale, scale - 1.0, (double) s.samples.getSample (c, i) * scale));
        pointers.push_back (ints[(size_t) c].data());
    }
    // The writer takes a null-terminated array of channel pointers. The ints vectors must stay
    // alive until write returns, because the pointers point into them.
    pointers.push_back (nullptr);
    ASSERT_TRUE (writer->write (pointers.data(), s.samples.getNumSamples()));
}

struct Decoded
{
    double rate = 0.0;
    int bits = 0;
    bool isFloat = false;
    juce::AudioBuffer<float> samples;
};

// When no basic format can open the file, this returns rate 0, bits 0 and an empty buffer, so the
// caller's checks on rate and size fail instead of crashing.
Decoded readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    Decoded d;
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return d;
    d.rate = reader->sampleRate;
    d.bits = (int) reader->bitsPerSample;
    d.isFloat = reader->usesFloatingPointData;
    d.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // Reads every channel from the start of the file into floats, so integer files come back as
    // values in -1..1.
    reader->read (&d.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    return d;
}

/** Lag (output behind input, in samples) of the largest cross-correlation
    of channel 0 within -maxLag..maxLag. */
int correlationPeak (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int maxLag)
{
    // Positive lags mean the output trails the input. Only a strictly larger sum replaces the
    // best, so a tie keeps the earlier, more negative lag.
    int best = 0;
    double bestValue = -1.0e300;
    const auto n = juce::jmin (in.getNumSamples(), out.getNumSamples());
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        // Starting maxLag in from each end keeps i + lag inside the output for every lag tried.
        // With 6000 samples and maxLag 64, i runs from 64 to 5935.
        for (int i = maxLag; i < n - maxLag; ++i)
            sum += (double) in.getSample (0, i) * out.getSample (0, i + lag);
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

int countLines (const juce::String& text)
{
    // trimEnd drops the final newline, so "one line\n" counts as one line and not two.
    return juce::StringArray::fromLines (text.trimEnd()).size();
}

/** Each test gets a folder of its own, used as HOME and for every file; the
    program never sees the real home folder. */
class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Asking for a non-existent child gives each test a fresh folder name, even if an earlier
        // run left a folder behind.
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("morkhaal-render-test", "", false);
        ASSERT_TRUE (dir.createDirectory().wasOk());
        home = dir.getChildFile ("home");
        // Creating .config also creates the home folder above it.
        ASSERT_TRUE (home.getChildFile (".config").createDirectory().wasOk());
        // Pins the documents folder, whatever this machine's user-dirs say.
        ASSERT_TRUE (home.getChildFile (".config/user-dirs.dirs")
                         .replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"));
        // The user-preset folder under the pinned Documents folder. It is not created here; a test
        // that needs user presets creates it.
        presets = home.getChildFile ("Documents/Tessel Works/Morkhaal/Presets");
    }

    // Removes the inputs, outputs, captured streams and home folder together.
    void TearDown() override { dir.deleteRecursively(); }

    // rfind with position 0 is a starts-with test. The child gets the parent's environment minus
    // HOME and every XDG_ variable, then HOME and four XDG base folders inside the test's home, so
    // any folder the program derives from them lands under dir.
    std::vector<std::string> environment() const
    {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            if (entry.rfind ("HOME=", 0) != 0 && entry.rfind ("XDG_", 0) != 0)
                env.push_back (entry);
        }
        const auto h = home.getFullPathName().toStdString();
        for (const auto& v : { "HOME=" + h, "XDG_CONFIG_HOME=" + h + "/.config", "XDG_DATA_HOME=" + h + "/.local/share",
                               "XDG_CACHE_HOME=" + h + "/.cache", "XDG_STATE_HOME=" + h + "/.local/state" })
            env.push_back (v);
        return env;
    }

    // Launches the program with the given arguments and the test environment, and returns at once
    // with its pid, or -1 if the spawn failed. argv and envp point into argStrings and envStrings,
    // so those vectors must outlive the posix_spawn call.
    pid_t start (const juce::StringArray& args)
    {
        const std::string program = MORKHAAL_RENDER_PATH;
        std::vector<std::string> argStrings { program };
        for (const auto& a : args)
            argStrings.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& a : argStrings)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        auto envStrings = environment();
        std::vector<char*> envp;
        for (auto& e : envStrings)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        const auto outPath = dir.getChildFile ("stdout.txt").getFullPathName().toStdString();
        const auto errPath = dir.getChildFile ("stderr.txt").getFullPathName().toStdString();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // Stdin comes from /dev/null, so a program that reads it gets end-of-file at once instead
        // of waiting.
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        // Each launch truncates the two capture files, so a result never holds output from an
        // earlier run.
        posix_spawn_file_actions_addopen (&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        pid_t pid = -1;
        const auto rc = posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);
        return rc == 0 ? pid : -1;
    }

    // Blocks until the child ends, then reads both streams from their files, so everything the
    // child wrote is there. A pid of -1 skips the wait, and exitCode stays -1.
    RunResult finish (pid_t pid)
    {
        RunResult r;
        int status = 0;
        if (pid > 0 && waitpid (pid, &status, 0) == pid && WIFEXITED (status))
            r.exitCode = WEXITSTATUS (status);
        r.out = dir.getChildFile ("stdout.txt").loadFileAsString();
        r.err = dir.getChildFile ("stderr.txt").loadFileAsString();
        return r;
    }

    // Runs the program to completion. Runs are strictly one after another because they share the
    // capture files.
    RunResult run (const juce::StringArray& args) { return finish (start (args)); }

    juce::String path (const juce::String& name) const { return dir.getChildFile (name).getFullPathName(); }

    /** Every stage switched off: the chain passes audio untouched. */
    static juce::StringArray allStagesOff()
    {
        // One "--set ID=0" pair per stage switch, numStages pairs in all.
        juce::StringArray args;
        for (int s = 0; s < skarn::pid::numStages; ++s)
            args.addArray ({ "--set", skarn::pid::switchId (s) + "=0" });
        return args;
    }

    // Returns null when the file can't be read or its bytes are not in the framework's binary XML
    // form.
    static std::unique_ptr<juce::XmlElement> readState (const juce::File& file)
    {
        juce::MemoryBlock block;
        if (! file.loadFileAsData (block))
            return {};
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    /** A parameter's value in a saved state block; NaN when absent. */
    static double paramValue (const juce::File& file, const juce::String& id)
    {
        // Takes the first PARAM child whose id matches. A NaN result never compares equal, so an
        // absent parameter fails any EXPECT_EQ on it.
        if (const auto xml = readState (file))
            for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
                if (param->getStringAttribute ("id") == id)
                    return param->getDoubleAttribute ("value");
        return std::nan ("");
    }

    static juce::String rootAttribute (const juce::File& file, const juce::String& name)
    {
        const auto xml = readState (file);
        // The two fallbacks differ, so a test can tell an attribute missing from a readable state
        // apart from a file that is not a state at all.
        return xml != nullptr ? xml->getStringAttribute (name, "<none>") : "<no state>";
    }

    /** Every file and folder under the test folder but the captured streams
        and the home folder, where the processor keeps its preset folder. */
    juce::String listing() const
    {
        // Searches the whole tree under dir. Sorting makes the joined string independent of the
        // order the search returns, so two listings can be compared as plain strings.
        juce::StringArray names;
        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        {
            // Only stdout.txt and stderr.txt sit directly in dir with that prefix; they change on
            // every run, so they are left out.
            const bool stream = f.getParentDirectory() == dir && f.getFileName().startsWith ("std");
            if (! stream && f != home && ! f.isAChildOf (home))
                names.add (f.getRelativePathFrom (dir));
        }
        names.sort (false);
        return names.joinIntoString (" ");
    }

    juce::File dir, home, presets;
};

//==============================================================================
struct FormatCase
{
    const char* name;
    Container container;
    int bits;  // 32 means float
    int channels;
    double rate;
    // Set for the float case or when a --bits option changes the depth.
    const char* bitsOption;  // nullptr: keep the input's depth
    int expectedBits;
};

// Checks, across containers, depths, channel counts and rates, that mix 0 with latency
// compensation writes back the input samples exactly.
TEST_F (RenderTool, MixZeroAtUnityGainsReproducesTheInputExactly)
{
    // The default chain distorts; at mix 0 only the dry path may reach the
    // output, sample for sample, in the input's depth unless told otherwise.
    // The dry path waits for the oversampled wet one, so the latency is
    // compensated as a host would.
    const FormatCase cases[] = {
        { "in16.wav", Container::wav, 16, 2, 44100.0, nullptr, 16 },
        { "in24.wav", Container::wav, 24, 1, 48000.0, nullptr, 24 },
        { "in32f.wav", Container::wav, 32, 2, 96000.0, nullptr, 32 },
        { "in24.aiff", Container::aiff, 24, 2, 44100.0, nullptr, 24 },
        { "in16.flac", Container::flac, 16, 2, 48000.0, nullptr, 16 },
        { "in24.flac", Container::flac, 24, 1, 22050.0, "32f", 32 },
        { "wide16.wav", Container::wav, 16, 2, 48000.0, "24", 24 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 3000 samples on the grid of the input depth, so the file holds the signal exactly and
        // any mismatch comes from the render.
        const auto signal = makeSignal (c.channels, c.rate, 3000, c.bits);
        const auto input = dir.getChildFile (c.name);
        writeAudio (input, c.container, c.bits, signal);

        juce::StringArray args { input.getFullPathName(), "-o", path ("out.wav"), "--set", "dryWet=0", "--compensate-latency" };
        if (c.bitsOption != nullptr)
            args.addArray ({ "--bits", c.bitsOption });
        const auto r = run (args);
        ASSERT_EQ (r.exitCode, 0) << r.err;
        // An empty error stream means a clean render prints no warnings.
        EXPECT_EQ (r.err, "");

        const auto out = readAudio (dir.getChildFile ("out.wav"));
        EXPECT_EQ (out.rate, c.rate);
        EXPECT_EQ (out.bits, c.expectedBits);
        EXPECT_EQ (out.isFloat, c.expectedBits == 32);
        ASSERT_EQ (out.samples.getNumChannels(), c.channels);
        ASSERT_EQ (out.samples.getNumSamples(), signal.samples.getNumSamples());

        int differing = 0;
        // Counts every differing sample across all channels instead of stopping at the first, so a
        // failure shows how much of the output is wrong.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < signal.samples.getNumSamples(); ++i)
                differing += juce::exactlyEqual (out.samples.getSample (ch, i), signal.samples.getSample (ch, i)) ? 0 : 1;
        EXPECT_EQ (differing, 0);
    }
}

TEST_F (RenderTool, CompensatedLatencyLinesTheOutputUpWithTheInput)
{
    // 6000 samples at 48 kHz, stored as float so the input is exact.
    const auto signal = makeLowBandSignal (2, 48000.0, 6000);
    const auto input = dir.getChildFile ("music.wav");
    writeAudio (input, Container::wav, 32, signal);

    // With every curve switched off, the anti-aliased curves' half sample
    // would be counted in the latency but be in none of the audio.
    auto settings = allStagesOff();
    settings.addArray ({ "--set", "dryWet=100", "--oversampling", "4x", "--anti-alias", "off" });

    auto infoArgs = settings;
    infoArgs.add ("--info");
    const auto info = run (infoArgs);
    ASSERT_EQ (info.exitCode, 0) << info.err;
    // getIntValue reads the leading digits after "latency: ", so any unit text after the number is
    // ignored.
    const auto latency = info.out.fromFirstOccurrenceOf ("latency: ", false, false).getIntValue();
    // A positive latency is needed, or the uncompensated and compensated cases below would expect
    // the same lag of 0.
    ASSERT_GT (latency, 0) << info.out;

    // Uncompensated, the correlation peak should sit at the reported latency; compensated, at 0.
    // In both cases the output must keep the input's length.
    for (const bool compensate : { false, true })
    {
        SCOPED_TRACE (compensate ? "compensated" : "as processed");
        auto args = settings;
        args.addArray ({ input.getFullPathName(), "-o", path ("aligned.wav") });
        if (compensate)
            args.add ("--compensate-latency");
        const auto r = run (args);
        ASSERT_EQ (r.exitCode, 0) << r.err;

        const auto out = readAudio (dir.getChildFile ("aligned.wav"));
        EXPECT_EQ (out.samples.getNumSamples(), signal.samples.getNumSamples());
        // The search window is ±64 samples, so the uncompensated check can only pass when the
        // reported latency is at most 64.
        EXPECT_EQ (correlationPeak (signal.samples, out.samples, 64), compensate ? 0 : latency);
    }
}

TEST_F (RenderTool, InfoAndTailFollowTheReverbSettings)
{
    // Reverb 1 switched on, with decay and predelay set.
    const juce::StringArray reverb { "--set", skarn::pid::switchId (skarn::pid::reverb1) + "=1",
                                     "--set", skarn::pid::reverb (1, "decay") + "=2.5",
                                     "--set", skarn::pid::reverb (1, "predelay") + "=40" };

    auto infoArgs = reverb;
    // With no input file, --info reports a 48000 Hz rate. With oversampling off it reports a
    // latency of 0.
    infoArgs.addArray ({ "--info", "--oversampling", "off" });
    const auto info = run (infoArgs);
    ASSERT_EQ (info.exitCode, 0) << info.err;
    EXPECT_TRUE (info.out.contains ("sample rate: 48000 Hz")) << info.out;
    EXPECT_TRUE (info.out.contains ("latency: 0 samples")) << info.out;
    EXPECT_NEAR (info.out.fromFirstOccurrenceOf ("tail: ", false, false).getDoubleValue(), 2.54, 1.0e-6) << info.out;

    const auto input = dir.getChildFile ("short.wav");
    // 2205 mono samples at 22050 Hz, a tenth of a second.
    writeAudio (input, Container::wav, 24, makeSignal (1, 22050.0, 2205, 24));
    for (const bool tail : { false, true })
    {
        auto args = reverb;
        args.addArray ({ input.getFullPathName(), "-o", path ("tail.wav") });
        if (tail)
            args.add ("--tail");
        const auto r = run (args);
        ASSERT_EQ (r.exitCode, 0) << r.err;
        // With the tail, 2205 + ceil(2.54 × 22050) = 2205 + 56007 = 58212. The ±1 allows for ceil
        // landing one higher when the product is not exact in floating point.
        const auto expected = 2205 + (tail ? (int) std::ceil (2.54 * 22050.0) : 0);
        EXPECT_NEAR (readAudio (dir.getChildFile ("tail.wav")).samples.getNumSamples(), expected, 1) << tail;
    }
}

TEST_F (RenderTool, LaterOptionsWinOverEarlierSources)
{
    // A user preset (as the preset store writes it) sets a mix, a drive and
    // a chain; a state block saved earlier sets other values.
    ASSERT_TRUE (presets.createDirectory().wasOk());
    // The root's chain attribute and the PARAM children mirror a saved state.
    ASSERT_TRUE (presets.getChildFile ("Crushed.skarnpreset").replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<MORKHAAL chain=\"0,1,2\">\n"
        "  <PARAM id=\"dryWet\" value=\"40\"/>\n"
        "  <PARAM id=\"ds1_drive\" value=\"10\"/>\n"
        "</MORKHAAL>\n"));

    const auto earlier = dir.getChildFile ("earlier.state");
    // A run with no input and no output only writes the state, which gives the next run a state
    // block to load.
    auto r = run ({ "--set", "outputGain=-3", "--set", "ds1_drive=55", "--save-state", earlier.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_EQ (paramValue (earlier, "outputGain"), -3.0);

    const auto saved = dir.getChildFile ("saved.state");
    r = run ({ "--state", earlier.getFullPathName(), "--preset", "Crushed", "--set", "dryWet=70",
               "--save-state", saved.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_NEAR (paramValue (saved, "dryWet"), 70.0, 1.0e-4);     // --set over the preset
    EXPECT_NEAR (paramValue (saved, "ds1_drive"), 10.0, 1.0e-4);  // the preset over the state
    // outputGain reads 0 although the loaded state set -3, so loading the preset replaced the
    // state's values with the defaults and did not merge onto them.
    EXPECT_EQ (paramValue (saved, "outputGain"), 0.0);            // a preset starts from the defaults
    EXPECT_EQ (rootAttribute (saved, "chain"), "0,1,2");
    EXPECT_EQ (rootAttribute (saved, "presetName"), "Crushed");

    // --chain and --oversampling come after --set and the preset.
    r = run ({ "--preset", "Crushed", "--set", "oversample=Off", "--oversampling", "8x", "--chain", "0,5",
               "--save-state", saved.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_EQ (rootAttribute (saved, "chain"), "0,5");
    EXPECT_EQ (paramValue (saved, "oversample"), 3.0);

    r = run ({ "--list-presets" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    // Tab-separated name and origin, one per line. Factory presets come first, starting with Init,
    // and the user preset comes last.
    const auto lines = juce::StringArray::fromLines (r.out.trimEnd());
    EXPECT_EQ (lines[0], "Init\tfactory");
    EXPECT_EQ (lines[lines.size() - 1], "Crushed\tuser");
}

// Compares renders and reported latencies across four ways of asking for offline quality: outputs
// must match bit for bit where they should and differ where they should.
TEST_F (RenderTool, OfflineQualityRendersAtEightTimesWhateverTheOversamplingSays)
{
    const auto input = dir.getChildFile ("kick.wav");
    writeAudio (input, Container::wav, 32, makeSignal (2, 48000.0, 4800, 32));

    struct Case { const char* name; juce::StringArray options; };
    const Case cases[] = {
        { "8x", { "--oversampling", "8x" } },
        { "2x with the switch on", { "--oversampling", "2x", "--offline-quality", "on" } },
        { "2x", { "--oversampling", "2x" } },
        { "2x from a state with the option, switched off", { "--oversampling", "2x", "--state", "@on.state", "--offline-quality", "off" } },
    };

    // A state that carries the option, as a session saved with it on would.
    auto r = run ({ "--offline-quality", "on", "--save-state", path ("on.state") });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_EQ (rootAttribute (dir.getChildFile ("on.state"), "offlineQuality"), "1");

    std::vector<juce::AudioBuffer<float>> outputs;
    std::vector<int> latencies;
    for (const auto& c : cases)
    {
        auto args = juce::StringArray { "--preset", "Hardcore" };
        for (const auto& option : c.options)
            args.add (option.startsWith ("@") ? path (option.substring (1)) : option);

        auto info = args;
        info.add ("--info");
        r = run (info);
        ASSERT_EQ (r.exitCode, 0) << c.name << ": " << r.err;
        // Each case reports its latency through --info with the same options before it renders.
        latencies.push_back (r.out.fromFirstOccurrenceOf ("latency: ", false, false).getIntValue());

        args.addArray ({ input.getFullPathName(), "-o", path ("out.wav"), "--bits", "32f" });
        r = run (args);
        ASSERT_EQ (r.exitCode, 0) << c.name << ": " << r.err;
        outputs.push_back (readAudio (dir.getChildFile ("out.wav")).samples);
    }

    // Indices follow the cases array. Case 1 (2x with the switch on) must match case 0 (8x) in
    // samples and latency. Plain 2x must differ from 8x and report less latency. Case 3 must equal
    // plain 2x, so an explicit off beats a state saved with it on.
    EXPECT_TRUE (same (outputs[1], outputs[0])) << cases[1].name;
    EXPECT_EQ (latencies[1], latencies[0]) << cases[1].name;
    EXPECT_FALSE (same (outputs[2], outputs[0])) << cases[2].name;
    EXPECT_LT (latencies[2], latencies[0]) << cases[2].name;
    EXPECT_TRUE (same (outputs[3], outputs[2])) << cases[3].name;
    EXPECT_EQ (latencies[3], latencies[2]) << cases[3].name;
}

TEST_F (RenderTool, AntiAliasFollowsTheOptionElseTheStateElseANewInstance)
{
    const auto input = dir.getChildFile ("kick.wav");
    writeAudio (input, Container::wav, 32, makeSignal (2, 48000.0, 4800, 32));

    // A state saved with the setting off, as every session before it was.
    auto r = run ({ "--anti-alias", "off", "--save-state", path ("off.state") });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_EQ (rootAttribute (dir.getChildFile ("off.state"), "antiAlias"), "<none>");
    r = run ({ "--save-state", path ("fresh.state") });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_EQ (rootAttribute (dir.getChildFile ("fresh.state"), "antiAlias"), "1");

    // The lambda uses EXPECT and not ASSERT because an ASSERT cannot return from a function that
    // returns a value. Every render overwrites out.wav, so the buffer is copied out before the
    // next call.
    const auto render = [&] (juce::StringArray options)
    {
        options.addArray ({ "--preset", "Hardcore", input.getFullPathName(), "-o", path ("out.wav"), "--bits", "32f" });
        const auto result = run (options);
        EXPECT_EQ (result.exitCode, 0) << options.joinIntoString (" ") << ": " << result.err;
        return readAudio (dir.getChildFile ("out.wav")).samples;
    };

    const auto fresh = render ({});
    const auto on = render ({ "--anti-alias", "on" });
    const auto off = render ({ "--anti-alias", "off" });
    const auto fromOldState = render ({ "--state", path ("off.state") });
    const auto fromOldStateOn = render ({ "--state", path ("off.state"), "--anti-alias", "on" });

    // A fresh instance matches on and differs from off. A state without the attribute renders as
    // off, and an explicit --anti-alias on still beats that state.
    EXPECT_TRUE (same (fresh, on));
    EXPECT_FALSE (same (on, off));
    EXPECT_TRUE (same (fromOldState, off));
    EXPECT_TRUE (same (fromOldStateOn, on));
}

TEST_F (RenderTool, AMacroMovesItsStagesAndALaterSetWins)
{
    // Crunch at 100 % drives distortion 1 to 90 % and distortion 2 to 64 %,
    // as a host automating the knob would hear; a later --set still wins.
    const auto saved = dir.getChildFile ("macro.state");
    // ds2_drive is set after the macro, so its 12 must survive, while ds1_drive takes the macro's
    // value.
    auto r = run ({ "--set", "macroCrunch=100", "--set", "ds2_drive=12", "--save-state", saved.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_NEAR (paramValue (saved, "ds1_drive"), 90.0, 1.0e-4);
    EXPECT_NEAR (paramValue (saved, "ds2_drive"), 12.0, 1.0e-4);

    // A preset or a state block that carries macro values sets the stages
    // itself.
    const auto restored = dir.getChildFile ("restored.state");
    // Reloading a state saved with macroCrunch at 100 keeps ds2_drive at 12 instead of moving it
    // to 64 again.
    r = run ({ "--state", saved.getFullPathName(), "--save-state", restored.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_NEAR (paramValue (restored, "ds2_drive"), 12.0, 1.0e-4);
}

TEST_F (RenderTool, ListsEveryParameterWithRangeAndDefault)
{
    // One tab-separated line per parameter: ID, name, range (with choice or switch labels) and
    // default.
    const auto r = run ({ "--list-params" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    const auto lines = juce::StringArray::fromLines (r.out.trimEnd());
    EXPECT_EQ (lines.size(), skarn::pid::numParameters);
    EXPECT_TRUE (lines.contains ("dryWet\tMix\t0 to 100 %\t100"));
    EXPECT_TRUE (lines.contains ("oversample\tOversampling\t0 to 3 (Off, 2x, 4x, 8x)\t2 (4x)"));
    EXPECT_TRUE (lines.contains ("reverb1On\tReverb 1 On\t0 to 1 (off, on)\t0 (off)"));
}

TEST_F (RenderTool, SeveralInputsRenderIntoAFolderAtTheirOwnRates)
{
    writeAudio (dir.getChildFile ("a.wav"), Container::wav, 16, makeSignal (1, 44100.0, 1000, 16));
    writeAudio (dir.getChildFile ("b.flac"), Container::flac, 24, makeSignal (2, 96000.0, 1500, 24));

    // With two inputs, -o names a folder, which the program creates. Each output keeps its input's
    // base name with a .wav extension, so b.flac becomes rendered/b.wav.
    const auto r = run ({ path ("a.wav"), path ("b.flac"), "-o", path ("rendered") });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_EQ (r.err, "");

    const auto a = readAudio (dir.getChildFile ("rendered/a.wav"));
    const auto b = readAudio (dir.getChildFile ("rendered/b.wav"));
    EXPECT_EQ (a.rate, 44100.0);
    EXPECT_EQ (a.samples.getNumChannels(), 1);
    EXPECT_EQ (a.samples.getNumSamples(), 1000);
    EXPECT_EQ (b.rate, 96000.0);
    EXPECT_EQ (b.samples.getNumChannels(), 2);
    EXPECT_EQ (b.samples.getNumSamples(), 1500);
}

TEST_F (RenderTool, AChainThatNormalisesIsWarnedAboutAndRendered)
{
    writeAudio (dir.getChildFile ("in.wav"), Container::wav, 16, makeSignal (2, 48000.0, 500, 16));

    // The chain "5, 5,40" is accepted with a single warning line giving the chain that actually
    // runs, and the render still writes its file.
    auto r = run ({ path ("in.wav"), "-o", path ("out.wav"), "--chain", "5, 5,40" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_EQ (countLines (r.err), 1);
    EXPECT_TRUE (r.err.contains ("warning") && r.err.contains ("runs as 0,5")) << r.err;
    EXPECT_TRUE (dir.getChildFile ("out.wav").existsAsFile());

    // With --quiet and the chain "0, 5", nothing is written to the error stream.
    r = run ({ path ("in.wav"), "-o", path ("out.wav"), "--chain", "0, 5", "--quiet" });
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_EQ (r.err, "");
}

//==============================================================================
struct ErrorCase
{
    const char* what;
    // message is a substring that must appear in the single error line.
    std::vector<const char*> args;  // "@name" is a file in the test folder
    const char* message;
};

TEST_F (RenderTool, BadInputFailsWithOneLineAndLeavesNoOutput)
{
    // Fixtures for the cases: valid inputs, a three-channel file, text posing as audio and as a
    // state, a folder named like a WAV file, an existing output whose contents must survive, and a
    // FLAC file in sub with the same base name as in.wav.
    writeAudio (dir.getChildFile ("in.wav"), Container::wav, 16, makeSignal (2, 48000.0, 500, 16));
    writeAudio (dir.getChildFile ("three.wav"), Container::wav, 16, makeSignal (3, 48000.0, 500, 16));
    ASSERT_TRUE (dir.getChildFile ("text.wav").replaceWithText ("not audio at all"));
    ASSERT_TRUE (dir.getChildFile ("junk.state").replaceWithText ("not a state"));
    ASSERT_TRUE (dir.getChildFile ("folder.wav").createDirectory().wasOk());
    ASSERT_TRUE (dir.getChildFile ("existing.wav").replaceWithText ("keep me"));
    ASSERT_TRUE (dir.getChildFile ("sub").createDirectory().wasOk());
    writeAudio (dir.getChildFile ("sub/in.flac"), Container::flac, 16, makeSignal (2, 48000.0, 500, 16));

    const ErrorCase cases[] = {
        { "unknown option", { "@in.wav", "-o", "@out.wav", "--louder" }, "unknown option --louder" },
        { "flag with a value", { "@in.wav", "-o", "@out.wav", "--tail=yes" }, "takes no value" },
        { "missing value", { "@in.wav", "-o", "@out.wav", "--preset" }, "needs a value" },
        { "no output", { "@in.wav" }, "no output" },
        { "no input", { "-o", "@out.wav" }, "no input" },
        { "missing input", { "@nothere.wav", "-o", "@out.wav" }, "does not exist" },
        { "folder as input", { "@folder.wav", "-o", "@out.wav" }, "is a folder" },
        { "not audio", { "@text.wav", "-o", "@out.wav" }, "not a WAV, AIFF or FLAC" },
        { "three channels", { "@three.wav", "-o", "@out.wav" }, "only mono and stereo" },
        { "unknown preset", { "@in.wav", "-o", "@out.wav", "--preset", "No Such Sound" }, "unknown preset \"No Such Sound\"" },
        { "unknown parameter", { "@in.wav", "-o", "@out.wav", "--set", "dryWett=5" }, "unknown parameter dryWett" },
        { "wrong case", { "@in.wav", "-o", "@out.wav", "--set", "drywet=5" }, "did you mean dryWet?" },
        { "above range", { "@in.wav", "-o", "@out.wav", "--set", "dryWet=150" }, "out of range: 0 to 100 %" },
        { "below range", { "@in.wav", "-o", "@out.wav", "--set", "ceiling=-20" }, "out of range: -12 to 0 dB" },
        { "choice range", { "@in.wav", "-o", "@out.wav", "--set", "oversample=4" }, "out of range: 0 to 3 (Off, 2x, 4x, 8x)" },
        { "switch range", { "@in.wav", "-o", "@out.wav", "--set", "dist1On=2" }, "out of range: 0 to 1" },
        { "not a number", { "@in.wav", "-o", "@out.wav", "--set", "dryWet=lots" }, "not a number" },
        { "not a pair", { "@in.wav", "-o", "@out.wav", "--set", "dryWet" }, "ID=VALUE" },
        { "oversampling", { "@in.wav", "-o", "@out.wav", "--oversampling", "3x" }, "off, 2x, 4x or 8x" },
        { "offline quality", { "@in.wav", "-o", "@out.wav", "--offline-quality", "yes" }, "on or off" },
        { "anti-alias", { "@in.wav", "-o", "@out.wav", "--anti-alias", "2x" }, "on or off" },
        { "bits", { "@in.wav", "-o", "@out.wav", "--bits", "8" }, "16, 24 or 32f" },
        { "block", { "@in.wav", "-o", "@out.wav", "--block", "0" }, "1 to 65536" },
        { "twice", { "@in.wav", "-o", "@out.wav", "--bits", "16", "--bits", "24" }, "more than once" },
        { "bad state", { "@in.wav", "-o", "@out.wav", "--state", "@junk.state" }, "not a Morkhaal state block" },
        { "missing state", { "@in.wav", "-o", "@out.wav", "--state", "@nothere.state" }, "does not exist" },
        { "output folder missing", { "@in.wav", "-o", "@nowhere/out.wav" }, "does not exist" },
        { "output not writable", { "@in.wav", "-o", "/proc/morkhaal-render-test.wav" }, "cannot write" },
        { "output not wav", { "@in.wav", "-o", "@out.flac" }, "must be a .wav file" },
        { "folder is a file", { "@in.wav", "@in.wav", "-o", "@existing.wav" }, "is a file" },
        { "same output twice", { "@in.wav", "@sub/in.flac", "-o", "@rendered" }, "would both write" },
        { "bad value, old output kept", { "@in.wav", "-o", "@existing.wav", "--set", "inputGain=99" }, "out of range" },
    };

    // Copied into a vector so the permission cases can be appended.
    std::vector<ErrorCase> all (std::begin (cases), std::end (cases));
    // Permissions stop everyone but root.
    if (geteuid() != 0)
    {
        ASSERT_TRUE (dir.getChildFile ("locked.wav").replaceWithText ("x"));
        // Mode 0 removes every permission, so the program cannot open the file.
        chmod (dir.getChildFile ("locked.wav").getFullPathName().toRawUTF8(), 0);
        ASSERT_TRUE (dir.getChildFile ("shut").createDirectory().wasOk());
        // 0555 leaves the folder readable but not writable, so no output can be created in it.
        chmod (dir.getChildFile ("shut").getFullPathName().toRawUTF8(), 0555);
        all.push_back ({ "unreadable input", { "@locked.wav", "-o", "@out.wav" }, "cannot read" });
        all.push_back ({ "read-only folder", { "@in.wav", "-o", "@shut/out.wav" }, "cannot write" });
    }

    // Taken after every fixture exists, so any file or folder a failed run creates shows up as a
    // difference.
    const auto before = listing();

    for (const auto& c : all)
    {
        SCOPED_TRACE (c.what);
        juce::StringArray args;
        for (const auto* a : c.args)
            args.add (juce::String (a).startsWithChar ('@') ? path (juce::String (a).substring (1)) : juce::String (a));

        const auto r = run (args);
        // Every failure must give a non-zero exit, exactly one error line starting with the
        // program's prefix, the expected text, and nothing on stdout.
        EXPECT_NE (r.exitCode, 0);
        EXPECT_EQ (countLines (r.err), 1) << r.err;
        EXPECT_TRUE (r.err.startsWith ("morkhaal-render: error: ")) << r.err;
        EXPECT_TRUE (r.err.contains (c.message)) << r.err;
        EXPECT_EQ (r.out, "");

        EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
        // The "bad value, old output kept" case targets existing.wav, so a failed run must not
        // touch an existing output.
        EXPECT_EQ (dir.getChildFile ("existing.wav").loadFileAsString(), "keep me");
        // Nothing new at all, not even a temporary file or an output folder.
        EXPECT_EQ (listing(), before);
    }
}

// Interrupts a long render with SIGTERM while its temporary file exists, then checks that the
// program exits with 130 and removes both the temporary and the output.
TEST_F (RenderTool, AnInterruptedRenderLeavesNoFileBehind)
{
    // Long enough at 8x with every stage running that the signal always
    // arrives mid-render; the test waits for the temporary file, not a time.
    writeAudio (dir.getChildFile ("long.wav"), Container::wav, 16, makeSignal (2, 48000.0, 48000 * 30, 16));
    auto args = juce::StringArray { path ("long.wav"), "-o", path ("out.wav"), "--oversampling", "8x",
                                    "--chain", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31" };
    const auto pid = start (args);
    ASSERT_GT (pid, 0);

    // Only files directly in dir whose names match ".out*".
    auto temporaries = [this] { return dir.findChildFiles (juce::File::findFiles, false, ".out*"); };
    // waitpid with WNOHANG returns 0 while the child runs, so the loop ends as soon as a temporary
    // appears or the child has ended. Polling every 5 ms ties the signal to the render's progress
    // and not to a fixed delay.
    while (temporaries().isEmpty() && waitpid (pid, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    // If the child ended first, the loop has already reaped it, and the test stops here without
    // sending a signal.
    ASSERT_FALSE (temporaries().isEmpty()) << "the render ended before it could be interrupted";

    kill (pid, SIGTERM);
    const auto r = finish (pid);
    // The program must handle SIGTERM and exit normally with 130; death by the signal itself would
    // leave exitCode at -1.
    EXPECT_EQ (r.exitCode, 130);
    EXPECT_TRUE (r.err.contains ("interrupted")) << r.err;
    EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
    // No temporary may remain after the interrupted run.
    EXPECT_TRUE (temporaries().isEmpty());
}
} // namespace

// morkhaal-render: runs audio files through the plug-in's processor offline.
// See usageText() in Options.cpp for the command line.

#include "AudioFiles.h"
#include "Options.h"
#include "ProcessorSetup.h"
#include "Progress.h"
#include "Renderer.h"

#include "Engine/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdio>
#include <iostream>

namespace
{
using namespace morkhaal::render;

// Exit codes: 2 when the arguments or the processor settings are rejected, 1 for any other
// failure, and 130 when a render fails after a signal has set the cancelled flag.
constexpr int exitBadArguments = 2;
constexpr int exitFailure = 1;
constexpr int exitInterrupted = 130;

// Set from the SIGINT and SIGTERM handlers and passed into Renderer::render; after a failed render
// it is read again to choose exitInterrupted over exitFailure.
std::atomic<bool> cancelled { false };

void onSignal (int) { cancelled.store (true); }

// Returns the code it is given, so callers can report and exit in one statement.
int report (const juce::String& message, int code)
{
    std::cerr << "morkhaal-render: error: " << message.toStdString() << std::endl;
    return code;
}

// The reader stays open from openInputs until its job is rendered; output is only set by
// planOutputs, so it stays empty in query runs.
struct Job
{
    juce::File input;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::File output;
};

/** Opens every input before anything is rendered, so a bad file late in the
    list fails the run before it has written anything. */
juce::Result openInputs (const Options& options, std::vector<Job>& jobs)
{
    // The first input that fails to open ends the loop, and run returns at once, so the inputs
    // already opened are never used.
    for (const auto& path : options.inputs)
    {
        Job job;
        job.input = resolvePath (path);
        if (auto r = openInput (job.input, job.reader); r.failed())
            return r;
        jobs.push_back (std::move (job));
    }
    return juce::Result::ok();
}

/** One input may write a file or into an existing folder; several inputs
    need a folder, created if missing, and get one INPUT-NAME.wav each. */
juce::Result planOutputs (const Options& options, std::vector<Job>& jobs)
{
    const auto target = resolvePath (options.output);
    // Folder mode applies when there are several inputs, the target is an existing folder, or the
    // argument ends in '/'; for example one input with "out/" writes out/INPUT-NAME.wav even if
    // out does not exist yet.
    const bool toFolder = jobs.size() > 1 || target.isDirectory() || options.output.endsWithChar ('/');

    if (! toFolder)
    {
        // A single output file is not renamed, so its extension must already be .wav.
        if (! target.hasFileExtension ("wav"))
            return juce::Result::fail ("output \"" + target.getFullPathName() + "\" must be a .wav file");
        if (auto r = checkWritableTarget (target); r.failed())
            return r;
        // run only calls planOutputs with at least one job, and file mode means there is no more
        // than one, so front() is that job.
        jobs.front().output = target;
        return juce::Result::ok();
    }

    if (target.existsAsFile())
        return juce::Result::fail ("output \"" + target.getFullPathName() + "\" is a file; several inputs need a folder");

    for (auto& job : jobs)
    {
        // Two inputs with the same base name, such as a/drum.aif and b/drum.flac, would both map
        // to drum.wav; each new name is checked against every job, and jobs not reached yet still
        // hold an empty File, which never matches.
        job.output = target.getChildFile (job.input.getFileNameWithoutExtension() + ".wav");
        for (const auto& other : jobs)
            if (&other != &job && other.output == job.output)
                return juce::Result::fail ("inputs \"" + other.input.getFullPathName() + "\" and \""
                                           + job.input.getFullPathName() + "\" would both write \""
                                           + job.output.getFullPathName() + "\"");
    }

    // The folder is only created after every name has passed, so a name clash leaves nothing on
    // disk.
    if (! target.isDirectory() && ! target.createDirectory().wasOk())
        return juce::Result::fail ("cannot create output folder \"" + target.getFullPathName() + "\"");
    return juce::Result::ok();
}

void printInfo (const Timing& timing)
{
    std::cout << "sample rate: " << formatNumber (timing.sampleRate) << " Hz\n"
              << "latency: " << timing.latencySamples << " samples\n"
              << "tail: " << formatNumber (timing.tailSeconds) << " s\n";
}

int run (const Options& options)
{
    MorkhaalAudioProcessor processor;

    // --quiet silences only these warnings; errors still go to report.
    const Warn warn = [&options] (const juce::String& message)
    {
        if (! options.quiet)
            std::cerr << "morkhaal-render: warning: " << message.toStdString() << std::endl;
    };

    // Settings that the processor rejects count as bad arguments and give exit code 2.
    if (auto r = applySettings (processor, options, warn); r.failed())
        return report (r.getErrorMessage(), exitBadArguments);

    std::vector<Job> jobs;
    if (auto r = openInputs (options, jobs); r.failed())
        return report (r.getErrorMessage(), exitFailure);

    // Query options never render, even when inputs are given; the inputs are still opened so that
    // --info can report on each file.
    const bool rendering = ! options.isQuery() && ! jobs.empty();
    if (rendering)
        if (auto r = planOutputs (options, jobs); r.failed())
            return report (r.getErrorMessage(), exitFailure);

    // The state is saved after the settings are applied, so it reflects them, and it is saved
    // before any query or render runs.
    if (options.saveStateFile.isNotEmpty())
        if (auto r = saveState (processor, resolvePath (options.saveStateFile)); r.failed())
            return report (r.getErrorMessage(), exitFailure);

    Renderer renderer (processor, options.blockSize);

    if (options.isQuery())
    {
        if (options.listParams)
            std::cout << describeParameters (processor);
        if (options.listPresets)
            std::cout << describePresets();
        if (options.info)
        {
            Timing timing;
            if (jobs.empty())
            {
                // Without inputs, --info reports the timing for 48 kHz stereo.
                if (auto r = renderer.prepare (48000.0, 2, timing); r.failed())
                    return report (r.getErrorMessage(), exitFailure);
                printInfo (timing);
            }
            for (const auto& job : jobs)
            {
                // Each file is prepared at its own sample rate and channel count, so the timing
                // printed is the one that file would get.
                if (auto r = renderer.prepare (job.reader->sampleRate, (int) job.reader->numChannels, timing); r.failed())
                    return report (r.getErrorMessage(), exitFailure);
                std::cout << "file: " << job.input.getFullPathName() << "\n";
                printInfo (timing);
            }
        }
        std::cout.flush();
        return 0;
    }

    // Reached when there are no inputs; without query options only the state save can have done
    // anything.
    if (! rendering)
        return 0;  // only --save-state was asked for

    ProgressBar progress (! options.quiet);
    for (auto& job : jobs)
    {
        Timing timing;
        // The renderer is prepared again for every job because the files can differ in sample rate
        // or channel count.
        if (auto r = renderer.prepare (job.reader->sampleRate, (int) job.reader->numChannels, timing); r.failed())
            return report (job.input.getFileName() + ": " + r.getErrorMessage(), exitFailure);

        std::unique_ptr<WavOutput> output;
        const auto bits = outputBitsFor (options.bits, *job.reader);
        if (auto r = WavOutput::create (job.output, job.reader->sampleRate, (int) job.reader->numChannels, bits, output);
            r.failed())
            return report (r.getErrorMessage(), exitFailure);

        progress.start (job.input.getFileName());
        const auto result = renderer.render (*job.reader, *output, timing,
                                             { options.tail, options.compensateLatency },
                                             [&progress] (juce::int64 done, juce::int64 total) { progress.update (done, total); },
                                             cancelled);
        if (result.failed())
        {
            // Ends the progress line so that the error starts on a line of its own.
            if (progress.isShown())
                std::cerr << '\n';
            return report (job.input.getFileName() + ": " + result.getErrorMessage(),
                           cancelled.load() ? exitInterrupted : exitFailure);
        }

        // Only a fully rendered job is committed; every earlier return leaves its output
        // uncommitted.
        if (auto r = output->commit(); r.failed())
            return report (r.getErrorMessage(), exitFailure);
        progress.finish();
    }
    // Jobs run in order, so a failure stops the ones after it, while outputs already committed
    // stay in place.
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    // argv[0] is skipped and each argument is read as UTF-8.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;
    if (auto r = parseArguments (args, options); r.failed())
        return report (r.getErrorMessage(), exitBadArguments);

    // Parsing comes first, so arguments that fail to parse are reported even when --help is
    // present.
    if (options.help)
    {
        std::cout << usageText();
        return 0;
    }

    // A render stopped by the user ends through the normal error path, which
    // removes the unfinished temporary file.
    std::signal (SIGINT, onSignal);
    // The handlers are installed only after parsing, so an interrupt before this point ends the
    // program the default way.
    std::signal (SIGTERM, onSignal);

    // The processor's parameter tree and latency report expect a message
    // manager; no display is opened.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // run executes inside the initialiser's scope, so the message manager exists for the whole
    // lifetime of the processor.
    return run (options);
}

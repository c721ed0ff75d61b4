// How long a user waits for the editor: from creating it to the page's first
// frame request, the moment the page has loaded, taken its settings, built
// both views and starts drawing. The web view needs an X display, so `make
// bench` runs this program under a private Xvfb.
//
// Also counted: the constructor's share, the time the host's message thread
// is blocked while the window opens.

#include "Editor/PluginEditor.h"
#include "Engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

extern "C" int juce_gtkWebkitMain (int argc, const char* const* argv);

// The framework's own step of its message loop. Its loop function can run
// only once per process (the quit flag it leaves behind is never cleared),
// and this program opens an editor many times.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using Clock = std::chrono::steady_clock;

juce::JUCEApplicationBase* noApplication() { return nullptr; }

/** Runs the message loop until `done` says so or the limit passes; answers
    whether it was done. */
template <typename Done>
bool runMessagesUntil (Done&& done, int limitMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds (limitMs);
    while (! done())
    {
        if (Clock::now() > end)
            return false;
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

struct Opening
{
    double constructorSeconds = 0.0;
    double firstFrameSeconds = 0.0;
    bool ok = false;
};

Opening openOnce (MorkhaalAudioProcessor& processor)
{
    Opening result;
    bool asked = false;

    const auto start = Clock::now();
    std::unique_ptr<MorkhaalAudioProcessorEditor> editor (dynamic_cast<MorkhaalAudioProcessorEditor*> (processor.createEditor()));
    result.constructorSeconds = std::chrono::duration<double> (Clock::now() - start).count();

    editor->onFrameRequest = [&] { asked = true; };
    editor->addToDesktop (0);
    editor->setVisible (true);

    result.ok = runMessagesUntil ([&] { return asked; }, 30000);
    result.firstFrameSeconds = std::chrono::duration<double> (Clock::now() - start).count();

    editor.reset();
    // The closed web engine's last messages, so the next opening starts clean.
    runMessagesUntil ([] { return false; }, 200);
    return result;
}

/** Opens the editor again and again; the time to the first frame request is
    the benchmark's time, the constructor's share a counter beside it. */
void editorStartup (benchmark::State& state)
{
    MorkhaalAudioProcessor processor { createMorkhaalEditor };
    processor.updateCheck = false;

    // The first opening starts the engine's libraries and caches; a user
    // pays for it once per session, which is not what this measures.
    openOnce (processor);

    double constructorTotal = 0.0;
    for (auto _ : state)
    {
        const auto opening = openOnce (processor);
        if (! opening.ok)
        {
            state.SkipWithError ("the page never asked for a frame");
            break;
        }
        state.SetIterationTime (opening.firstFrameSeconds);
        constructorTotal += opening.constructorSeconds;
    }

    state.counters["constructor_ms"] = benchmark::Counter (constructorTotal * 1000.0, benchmark::Counter::kAvgIterations);
}
} // namespace

// Repetitions of a few openings each: the median of those is what the report
// shows, as one slow opening on a shared machine says little.
BENCHMARK (editorStartup)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (6)->Repetitions (4);

int main (int argc, char** argv)
{
    // The web view runs its engine in a child process: a standalone program
    // is started again with a marker argument and becomes that process.
    if (argc > 1 && std::strcmp (argv[1], "--juce-gtkwebkitfork-child") == 0)
        return juce_gtkWebkitMain (argc, argv);

    // Posing as a standalone application makes the web view start this
    // program as its engine, as above.
    juce::JUCEApplicationBase::createInstance = noApplication;
    const juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

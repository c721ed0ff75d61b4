// morkhaal-editor-cpu: the editor's CPU share in the real web view while a
// kick plays through the processor. Opens the full view with EQ 1 on the
// display (three bands set on the kick), feeds the processor a synthesised
// kick at the real-time rate on the message thread, waits for the page to
// settle and measures this process and its children (the web view's child
// and the web engine's processes) over a number of seconds. The processor's
// own work is timed apart and taken out of the host's figure, so what is
// left is what the editor costs.
//
//   morkhaal-editor-cpu [--seconds N] [--settle N] [--silent] [--time-draws] [--easy] [--scale PERCENT]
//
// --silent plays silence instead; --time-draws also times the display's own
// drawing of one frame inside the web engine; --easy opens the easy view,
// where the wordmark glows with the input instead of the display drawing.
//
// Needs an X display; scripts/editor-cpu.sh runs it under a private Xvfb.

#include "Editor/PluginEditor.h"
#include "Engine/PluginProcessor.h"
#include "../common/KickScene.h"

#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <unistd.h>

// The web view's engine runs in a copy of this program started with a marker
// argument; the framework's entry for that copy.
extern "C" int juce_gtkWebkitMain (int argc, const char* const* argv);

// The framework's message loop is built on this; it delivers one message, or
// answers false at once when none is waiting.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double beatSeconds = 0.5;

juce::JUCEApplicationBase* noApplication() { return nullptr; }

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

std::string readAll (const std::string& path)
{
    std::ifstream in (path);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

/** Every process under `pid`, `pid` included. */
std::vector<int> treeOf (int pid)
{
    std::vector<int> pids { pid };
    for (size_t i = 0; i < pids.size(); ++i)
    {
        const auto tasks = juce::File ("/proc/" + juce::String (pids[i]) + "/task").findChildFiles (juce::File::findDirectories, false);
        for (const auto& task : tasks)
        {
            std::istringstream children (readAll (task.getChildFile ("children").getFullPathName().toStdString()));
            for (int child; children >> child;)
                pids.push_back (child);
        }
    }
    return pids;
}

struct Sample
{
    std::string name;
    long ticks = 0;
};

/** User and system time of each process of the tree, in clock ticks. */
std::map<int, Sample> sampleTree (int root)
{
    std::map<int, Sample> out;
    for (auto pid : treeOf (root))
    {
        const auto stat = readAll ("/proc/" + std::to_string (pid) + "/stat");
        const auto open = stat.find ('('), close = stat.rfind (')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest (stat.substr (close + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i)
        {
            if (i == 14) utime = std::stol (field);
            if (i == 15) stime = std::stol (field);
        }
        out[pid] = { stat.substr (open + 1, close - open - 1), utime + stime };
    }
    return out;
}

/** Runs the message loop for a while, handing it the kick at the real-time rate. */
class Player : private juce::Timer
{
public:
    Player (MorkhaalAudioProcessor& p, bool silentIn) : processor (p), silent (silentIn), kick (morkhaal::tools::synthesisedKick (sampleRate, beatSeconds))
    {
        block.setSize (2, blockSize);
        started = juce::Time::getMillisecondCounterHiRes();
        startTimer (5);
    }

    void run (double seconds)
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
        while (juce::Time::getMillisecondCounterHiRes() < until)
            if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    double processingSeconds = 0.0;

private:
    void timerCallback() override
    {
        const auto due = (juce::int64) ((juce::Time::getMillisecondCounterHiRes() - started) * 0.001 * sampleRate);
        juce::MidiBuffer midi;
        while (played + blockSize <= due)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (c, i, silent ? 0.0f : kick.getSample (c, (int) ((played + i) % kick.getNumSamples())));
            const auto before = threadCpuSeconds();
            processor.processBlock (block, midi);
            processingSeconds += threadCpuSeconds() - before;
            played += blockSize;
        }
    }

    MorkhaalAudioProcessor& processor;
    bool silent;
    juce::AudioBuffer<float> kick, block;
    double started = 0.0;
    juce::int64 played = 0;
};

/** Evaluates a script in the page and runs the message loop until it answers. */
juce::String evaluate (MorkhaalAudioProcessorEditor& editor, Player& player, const juce::String& script)
{
    juce::String answer;
    bool answered = false;
    editor.getWebView().evaluateJavascript (script, [&] (juce::WebBrowserComponent::EvaluationResult r)
    {
        answer = r.getResult() != nullptr ? r.getResult()->toString() : juce::String ("<error>");
        answered = true;
    });
    for (int i = 0; i < 500 && ! answered; ++i)
        player.run (0.01);
    return answer;
}

// Counts the display's draws: every draw starts by clearing the canvas.
const char* const countDraws = R"js((() => {
    const ctx = document.querySelector('canvas.display').getContext('2d');
    const clear = ctx.clearRect.bind(ctx);
    window.__draws = 0;
    ctx.clearRect = (...args) => { window.__draws++; return clear(...args); };
    return 'counting';
})())js";

// The display's own drawing, raster included: a one-pixel read makes the
// canvas finish its work. Counts as draws, so it runs before the count starts.
const char* const timeOneDraw = R"js((() => {
    const ctx = document.querySelector('canvas.display').getContext('2d');
    const draws = 60;
    const start = performance.now();
    for (let i = 0; i < draws; i++) {
        window.__display.drawDisplay();
        ctx.getImageData(0, 0, 1, 1);
    }
    return ((performance.now() - start) / draws).toFixed(2);
})())js";

double optionValue (const juce::StringArray& args, const char* name, double fallback)
{
    const auto i = args.indexOf (name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1].getDoubleValue() : fallback;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc >= 2 && juce::String (argv[1]) == "--juce-gtkwebkitfork-child")
        return juce_gtkWebkitMain (argc, argv);

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    const auto seconds = optionValue (args, "--seconds", 10.0);
    const auto settle = optionValue (args, "--settle", 8.0);
    const auto silent = args.contains ("--silent");
    const auto timeDraws = args.contains ("--time-draws");
    const auto easy = args.contains ("--easy");

    // Posing as an application is what makes the web view start its engine
    // from this program rather than from a plug-in's helper.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    const juce::ScopedJuceInitialiser_GUI juce;

    MorkhaalAudioProcessor p { createMorkhaalEditor };
    p.easyMode = easy;
    p.uiScale = (int) optionValue (args, "--scale", 100.0);
    p.selectedStage = 0;
    for (const auto& v : morkhaal::tools::eqOnAKick)
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p.parameters.getParameter (v.id)))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) v.value));
    p.prepareToPlay (sampleRate, blockSize);

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    editor->addToDesktop (0);
    editor->setVisible (true);

    Player player (p, silent);
    player.run (settle);
    auto& page = *dynamic_cast<MorkhaalAudioProcessorEditor*> (editor.get());
    if (timeDraws)
    {
        evaluate (page, player, "(import('./views/display.js').then(m => { window.__display = m; }), 'importing')");
        player.run (0.5);
        std::cout << "One EQ frame drawn and rasterised in this web engine: " << evaluate (page, player, timeOneDraw) << " ms" << std::endl;
    }

    evaluate (page, player, countDraws);
    const auto before = sampleTree ((int) getpid());
    const auto processingBefore = player.processingSeconds;
    player.run (seconds);
    const auto after = sampleTree ((int) getpid());
    const auto processing = player.processingSeconds - processingBefore;
    const auto draws = evaluate (page, player, "String(window.__draws)").getIntValue();

    const auto ticksPerSecond = (double) sysconf (_SC_CLK_TCK);
    double total = 0.0;
    std::cout << (silent ? "Silence" : "A kick playing") << (easy ? ", easy view, " : ", full view, EQ 1 on the display, ") << seconds << " s:" << std::endl;
    for (const auto& [pid, sample] : after)
    {
        const auto start = before.count (pid) != 0 ? before.at (pid).ticks : 0;
        auto share = 100.0 * (double) (sample.ticks - start) / ticksPerSecond / seconds;
        if (pid == (int) getpid())
            share -= 100.0 * processing / seconds;
        total += share;
        std::printf ("  %-8d %-24s %6.2f %%\n", pid, sample.name.c_str(), share);
    }
    std::printf ("  the processor's own work, left out:  %6.2f %%\n", 100.0 * processing / seconds);
    std::printf ("  editor total                         %6.2f %% of one core\n", total);
    std::printf ("  display draws                        %6.1f per second\n", draws / seconds);
    if (draws > 0)
        std::printf ("  editor CPU per draw                  %6.2f ms\n", total * 10.0 * seconds / draws);

    editor.reset();
    return 0;
}

// morkhaal-bench-report: turns the benchmark programs' JSON output into the
// performance table `make bench` prints.
//
//   morkhaal_bench --benchmark_out=bench.json --benchmark_out_format=json
//   morkhaal-bench-report bench.json [bench-editor.json] [bench-startup.json]
//
// The results of every file are read as one run: the engine's benchmarks,
// the editor side's (getFrame) and the editor's start-up, whose figures go
// under the table. The first file names the machine.

#include <juce_core/juce_core.h>

#include <iostream>
#include <map>

namespace
{
// Divides the measured items per second to give the realtime factor.
constexpr double hostRate = 48000.0;
constexpr double framesPerSecond = 30.0;  // how often the page asks for a frame

// Chooses which figures a row's cost is built from.
enum class Measure
{
    audio,  // items are host-rate sample frames
    call    // one message-thread call per iteration
};

// benchmark must equal a result's run name exactly, or the row prints "not run".
struct Row
{
    const char* benchmark;
    const char* scenario;
    const char* oversampling;  // empty: read the "os" counter
    Measure measure;
};

struct Section
{
    const char* title;
    std::vector<Row> rows;
};

// Built once on first use; the order of sections and rows is the printed order.
const std::vector<Section>& sections()
{
    static const std::vector<Section> s {
        { "One stage of each kind, stereo", {
            { "BM_ParametricEQ_Worked", "EQ (both cuts, four bands)", "1x", Measure::audio },
            { "BM_DistortionDefault", "Distortion", "1x", Measure::audio },
            { "BM_DistortionDefaultSmooth", "Distortion, anti-aliased curve", "1x", Measure::audio },
            { "BM_DistortionType/1", "Distortion, Hard Clip", "1x", Measure::audio },
            { "BM_DistortionTypeSmooth/1", "Distortion, Hard Clip, anti-aliased", "1x", Measure::audio },
            { "BM_WaveShaperDefault", "Wave shaper", "1x", Measure::audio },
            { "BM_WaveShaperDefaultSmooth", "Wave shaper, anti-aliased function", "1x", Measure::audio },
            { "clipStage/0", "Clip", "1x", Measure::audio },
            { "clipStage/1", "Clip, anti-aliased clipper", "1x", Measure::audio },
            { "filterSwept", "Filter (swept)", "1x", Measure::audio },
            { "phaserDefault", "Phaser", "1x", Measure::audio },
            { "flangerDefault", "Flanger", "1x", Measure::audio },
            { "BM_Reverb1x", "Reverb", "1x", Measure::audio },
            { "analyserFeed", "Analyser feed", "1x", Measure::audio } } },
        { "Whole processor, stereo 48 kHz, 512-sample blocks", {
            { "defaultChain/os:0/block:512", "Init (default chain)", "Off", Measure::audio },
            { "defaultChain/os:1/block:512", "Init (default chain)", "2x", Measure::audio },
            { "defaultChain/os:2/block:512", "Init (default chain)", "4x", Measure::audio },
            { "defaultChainPlainCurves/os:2/block:512", "Init, anti-aliased curves off", "4x", Measure::audio },
            { "defaultChain/os:3/block:512", "Init (default chain)", "8x", Measure::audio },
            { "heaviestFactoryPreset", "Heaviest factory preset", "", Measure::audio },
            { "allStages/os:3/block:512", "Worst case: all 32 stages on", "8x", Measure::audio } } },
        { "Message thread, one call", {
            { "getFrameEq", "getFrame: EQ 1", "-", Measure::call },
            { "getFrameClip", "getFrame: Clip 1", "-", Measure::call },
            { "getFrameDistortion", "getFrame: Distortion 1", "-", Measure::call } } },
    };
    return s;
}

// Converts using the benchmark JSON's time_unit. Any unit other than ns, us or ms is taken as
// seconds; for example, 250 with "us" gives 2.5e-4.
double toSeconds (double time, const juce::String& unit)
{
    if (unit == "ns") return time * 1.0e-9;
    if (unit == "us") return time * 1.0e-6;
    if (unit == "ms") return time * 1.0e-3;
    return time;
}

// juce::String (v, 0) would mean "as many places as needed".
juce::String fixed (double v, int decimals)
{
    // With zero decimals the value is rounded to a whole number, so 12.6 prints as 13.
    return decimals > 0 ? juce::String (v, decimals) : juce::String (juce::roundToInt (v));
}

/** Median aggregates when the run was repeated, otherwise the single runs. */
std::map<juce::String, juce::var> resultsByName (const juce::var& json)
{
    // Results are keyed by run_name when present, else by name. Of repeated single runs only the
    // first is kept; of aggregates only the median is kept.
    std::map<juce::String, juce::var> single, median;
    if (auto* list = json["benchmarks"].getArray())
        for (const auto& b : *list)
        {
            const auto runName = b.hasProperty ("run_name") ? b["run_name"].toString() : b["name"].toString();
            if (b["run_type"].toString() == "aggregate")
            {
                if (b["aggregate_name"].toString() == "median")
                    median[runName] = b;
            }
            else if (single.count (runName) == 0)
            {
                single[runName] = b;
            }
        }

    // Medians are applied last, so with repetitions the median replaces the first single run
    // whatever order the JSON lists them in.
    for (auto& [name, result] : median)
        single[name] = result;
    return single;
}

juce::String oversamplingName (int index)
{
    static const char* const names[] = { "Off", "2x", "4x", "8x" };
    // Indexes outside 0 to 3 print as "?".
    return juce::isPositiveAndBelow (index, 4) ? names[index] : "?";
}

void printTable (const juce::var& json)
{
    const auto results = resultsByName (json);
    const auto& context = json["context"];

    std::cout << "Morkhaal performance";
    // Only the first file's context reaches here, because main appends the other files' benchmarks
    // into its object.
    if (context.isObject())
        std::cout << " on " << context["host_name"].toString() << ", " << context["num_cpus"].toString()
                  << " CPUs at " << context["mhz_per_cpu"].toString() << " MHz, "
                  << context["date"].toString();
    std::cout << "\nCost: CPU time per stereo sample frame at the host rate, or per call."
                 "\nRealtime: how many times faster than real time at 48 kHz."
                 "\nCPU: share of one core, for audio at 48 kHz, for getFrame at "
              << (int) framesPerSecond << " calls a second.\n";

    // The first column is left-aligned and the others right-aligned. Each rule cell is two dashes
    // shorter than its width, which leaves a gap between columns.
    const int widths[] = { 44, 13, 20, 11, 9 };
    auto line = [&widths] (const juce::StringArray& cells)
    {
        juce::String text;
        for (int i = 0; i < cells.size(); ++i)
            text << (i == 0 ? cells[i].paddedRight (' ', widths[i]) : cells[i].paddedLeft (' ', widths[i]));
        // trimEnd drops the padding that empty trailing cells leave.
        std::cout << text.trimEnd() << "\n";
    };

    std::cout << "\n";
    line ({ "Scenario", "Oversampling", "Cost", "Realtime", "CPU" });
    juce::StringArray rule;
    for (auto width : widths)
        rule.add (juce::String::repeatedString ("-", width - 2));
    line (rule);

    for (const auto& section : sections())
    {
        std::cout << section.title << ":\n";
        for (const auto& row : section.rows)
        {
            auto scenario = "  " + juce::String (row.scenario);
            juce::String oversampling (row.oversampling);

            // A benchmark absent from every file still gets its row, marked "not run", so the
            // table keeps its shape.
            const auto found = results.find (row.benchmark);
            if (found == results.end())
            {
                line ({ scenario, oversampling.isEmpty() ? "?" : oversampling, "not run", "", "" });
                continue;
            }
            const auto& b = found->second;
            // A benchmark's own label, if any, is appended to the scenario name.
            if (b["label"].toString().isNotEmpty())
                scenario << ": " << b["label"].toString();
            if (oversampling.isEmpty())
                oversampling = oversamplingName ((int) b["os"]);

            if (row.measure == Measure::audio)
            {
                const auto itemsPerSecond = (double) b["items_per_second"];
                // The negated comparison also catches a zero, negative or NaN rate, which would
                // otherwise divide into a nonsense cost.
                if (! (itemsPerSecond > 0.0))
                {
                    line ({ scenario, oversampling, "no rate", "", "" });
                    continue;
                }
                // Example: 4.8e6 frames a second gives 208.3 ns/sample, a realtime factor of 100
                // (printed "100x" since it is 10 or more), and 1.00 % CPU.
                const auto realtime = itemsPerSecond / hostRate;
                line ({ scenario, oversampling, fixed (1.0e9 / itemsPerSecond, 1) + " ns/sample",
                        fixed (realtime, realtime < 10.0 ? 2 : 0) + "x", fixed (100.0 / realtime, 2) + " %" });
            }
            else
            {
                // cpu_time is per iteration, that is per call. Example: 250 us gives 250.0 us/call
                // and 250e-6 × 30 × 100 = 0.75 % CPU.
                const auto seconds = toSeconds ((double) b["cpu_time"], b["time_unit"].toString());
                line ({ scenario, oversampling, fixed (seconds * 1.0e6, 1) + " us/call", "-",
                        fixed (seconds * framesPerSecond * 100.0, 2) + " %" });
            }
        }
    }
}
/** The editor's start-up: wall time from creating the editor to the page's
    first frame request, the constructor's share of it, and the host
    process's own CPU time per opening. */
void printStartup (const juce::var& json)
{
    // Every result whose name starts with editorStartup prints its own block, in the map's name
    // order.
    for (const auto& [name, b] : resultsByName (json))
    {
        if (! name.startsWith ("editorStartup"))
            continue;

        const auto unit = b["time_unit"].toString();
        // Times are converted with the result's own unit and rounded to whole milliseconds.
        const auto ms = [&unit] (const juce::var& v) { return fixed (toSeconds ((double) v, unit) * 1000.0, 0) + " ms"; };
        const auto line = [] (const char* what, const juce::String& value)
        {
            std::cout << "  " << juce::String (what).paddedRight (' ', 56) << value.paddedLeft (' ', 9) << "\n";
        };

        std::cout << "\nEditor start-up, in the real web view under Xvfb"
                  << (b["aggregate_name"].toString() == "median" ? " (median of the repetitions)" : "") << ":\n";
        line ("Editor created to the page's first frame request", ms (b["real_time"]));
        // constructor_ms is a counter already in milliseconds, so it skips the unit conversion.
        line ("of which the constructor (the host's thread is blocked)", fixed ((double) b["constructor_ms"], 0) + " ms");
        line ("Host process CPU time per opening", ms (b["cpu_time"]));
    }
}

juce::var readResults (const char* path)
{
    // A relative path is resolved against the working directory.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path));
    juce::var json;
    const auto parsed = juce::JSON::parse (file.loadFileAsString(), json);
    // A missing file, bad JSON or JSON without a benchmarks array all give the same message and a
    // void result.
    if (! file.existsAsFile() || parsed.failed() || ! json["benchmarks"].isArray())
    {
        std::cerr << "morkhaal-bench-report: error: " << file.getFullPathName().toStdString()
                  << " is not a benchmark result in JSON" << std::endl;
        return {};
    }
    return json;
}
} // namespace

int main (int argc, char* argv[])
{
    // Exit code 2 means a usage error; 1 means an unreadable file.
    if (argc < 2)
    {
        std::cerr << "usage: morkhaal-bench-report BENCHMARK.json..." << std::endl;
        return 2;
    }

    // One result object: the first file's context and everyone's benchmarks.
    auto json = readResults (argv[1]);
    if (json.isVoid())
        return 1;
    for (int i = 2; i < argc; ++i)
    {
        const auto more = readResults (argv[i]);
        if (more.isVoid())
            return 1;
        // Later files' benchmarks are appended into the first file's array in place. If one name
        // appears in two files, the first file's single run wins unless a median exists.
        for (const auto& b : *more["benchmarks"].getArray())
            json["benchmarks"].getArray()->add (b);
    }

    // The table comes first and the start-up figures follow under it.
    printTable (json);
    printStartup (json);
    return 0;
}

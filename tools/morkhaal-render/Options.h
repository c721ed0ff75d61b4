#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace morkhaal::render
{
/** Sample format of the written WAV files. */
enum class OutputBits
{
    asInput,
    int16,
    int24,
    float32
};

/** One `--set ID=VALUE`, kept as typed: it is checked against the
    parameter's range only once a processor exists. */
struct ParameterAssignment
{
    juce::String id;
    juce::String value;
};

/** Everything the command line asked for. */
struct Options
{
    juce::StringArray inputs;
    juce::String output;

    juce::String preset;
    juce::String stateFile;
    juce::String saveStateFile;
    juce::Array<ParameterAssignment> assignments;
    std::optional<juce::String> chain;
    std::optional<int> oversampling;  // parameter index: 0 off, 1 2x, 2 4x, 3 8x
    std::optional<bool> offlineQuality;   // the offline option; unset keeps the state's
    std::optional<bool> antiAliasing;     // anti-aliased curves; unset keeps the state's

    OutputBits bits = OutputBits::asInput;
    int blockSize = 512;

    bool tail = false;
    bool compensateLatency = false;
    bool listPresets = false;
    bool listParams = false;
    bool info = false;
    bool quiet = false;
    bool help = false;

    /** The queries print what they were asked for and render nothing. */
    bool isQuery() const noexcept { return listPresets || listParams || info; }
};

constexpr int minBlockSize = 1;
constexpr int maxBlockSize = 65536;

/** Reads the arguments after the program name. On failure the message is one
    line naming the offending argument. */
juce::Result parseArguments (const juce::StringArray& args, Options& options);

/** The text printed by --help. */
juce::String usageText();
} // namespace morkhaal::render

namespace morkhaal::render
{
/** A path from the command line, relative to the working folder. */
inline juce::File resolvePath (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
} // namespace morkhaal::render

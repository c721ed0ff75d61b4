/*
 * Turns the command line into an Options value and supplies the help text. parseArguments walks
 * the arguments once through an ArgumentReader and splits "--name=value" forms. Anything not
 * starting with a dash, and everything after "--", goes to the inputs. Each known option goes to a
 * branch that reads, validates and stores its value, and the first bad argument ends parsing with
 * a one-line failure. After the loop it checks that the combination can be rendered, unless help
 * or a query was asked for, since those need no inputs or output.
 */
#include "Options.h"

namespace morkhaal::render
{
namespace
{
juce::Result fail (const juce::String& message) { return juce::Result::fail (message); }

// Maps the mode name, ignoring case, to its position in the list, which is the oversampling
// parameter index, so "4X" gives 2. Any other text gives no value.
std::optional<int> parseOversampling (const juce::String& text)
{
    static const char* const names[] = { "off", "2x", "4x", "8x" };
    for (int i = 0; i < 4; ++i)
        if (text.equalsIgnoreCase (names[i]))
            return i;
    return std::nullopt;
}

// Accepts exactly "16" or "24", and "32f" in either case. asInput has no spelling here because it
// is what stays when --bits is absent.
std::optional<OutputBits> parseBits (const juce::String& text)
{
    if (text == "16") return OutputBits::int16;
    if (text == "24") return OutputBits::int24;
    if (text.equalsIgnoreCase ("32f")) return OutputBits::float32;
    return std::nullopt;
}

/** A whole decimal number, nothing before or after it. */
std::optional<int> parseWholeNumber (const juce::String& text)
{
    // Trimmed first, so " 512 " passes. Signs fail the digit check, so "-1" and "+8" are refused
    // here rather than by the caller's range test.
    const auto t = text.trim();
    // Nine digits at most, so the value always fits in an int before the caller compares it with
    // the block size limits. "0000000512" is refused by its length even though its value is small.
    if (t.isEmpty() || t.length() > 9 || ! t.containsOnly ("0123456789"))
        return std::nullopt;
    return t.getIntValue();
}

// Walks the argument list by index. It keeps a reference to the list, so the list must outlive it.
class ArgumentReader
{
public:
    explicit ArgumentReader (const juce::StringArray& a) : args (a) {}

    bool atEnd() const noexcept { return index >= args.size(); }
    // Callers check atEnd() first, and each call consumes one argument.
    juce::String next() { return args[index++]; }

    /** The value of an option, from "--opt=VALUE" or the following argument. */
    juce::Result takeValue (const juce::String& option, const std::optional<juce::String>& inlineValue, juce::String& value)
    {
        // An inline value wins even when it is empty. "--preset=" yields an empty string, which
        // the callers reject, rather than taking the next argument.
        if (inlineValue.has_value())
        {
            value = *inlineValue;
            return juce::Result::ok();
        }
        // Only the separated form reaches this point, so "--bits" as the last argument fails here.
        if (atEnd())
            return fail ("option " + option + " needs a value");
        // The following argument is taken as it is, even if it starts with a dash, so "-o -x"
        // names an output called "-x".
        value = next();
        return juce::Result::ok();
    }

private:
    const juce::StringArray& args;
    int index = 0;
};
} // namespace

juce::Result parseArguments (const juce::StringArray& args, Options& options)
{
    ArgumentReader reader (args);
    bool optionsEnded = false;
    // Names of the single-value options already seen in this run. "-o" stands for both of its
    // spellings.
    juce::StringArray seen;

    // Options that take one value may be given only once: with two, one of
    // them would be silently ignored.
    auto once = [&seen] (const juce::String& option) -> juce::Result
    {
        if (seen.contains (option))
            return fail ("option " + option + " given more than once");
        seen.add (option);
        return juce::Result::ok();
    };

    while (! reader.atEnd())
    {
        const auto arg = reader.next();

        // Anything that is not an option is an input: plain words, a lone "-", and every argument
        // once "--" has been seen. So "-- -odd.wav" adds "-odd.wav".
        if (optionsEnded || ! arg.startsWith ("-") || arg == "-")
        {
            options.inputs.add (arg);
            continue;
        }

        // The first "--" only switches modes. A second one is an input, because the test above
        // catches it first.
        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        auto option = arg;
        std::optional<juce::String> inlineValue;
        // Only long options are split, at their first '='. "--set=drive=3" gives option "--set"
        // and value "drive=3", while "-o=x" stays whole and is reported as an unknown option.
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            option = arg.upToFirstOccurrenceOf ("=", false, false);
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
        }

        // Switches reject any inline value, even an empty one from "--tail=". They can be
        // repeated, because they do not go through once.
        auto flag = [&] (bool& target) -> juce::Result
        {
            if (inlineValue.has_value())
                return fail ("option " + option + " takes no value");
            target = true;
            return juce::Result::ok();
        };

        juce::String value;
        // Starts as ok, so a branch that only stores a value lets the loop go on. Each branch
        // leaves any failure from once or takeValue here for the check after the chain.
        juce::Result result = juce::Result::ok();

        if (option == "-o" || option == "--output")
        {
            // Recorded as "-o" whatever spelling was used, so "-o a --output b" counts as a
            // duplicate. once runs before takeValue, so a duplicate fails without consuming its
            // value.
            if ((result = once ("-o")).wasOk() && (result = reader.takeValue (option, inlineValue, value)).wasOk())
            {
                if (value.isEmpty())
                    return fail ("option " + option + " needs a file or folder name");
                options.output = value;
            }
        }
        else if (option == "--preset")
        {
            if ((result = once (option)).wasOk() && (result = reader.takeValue (option, inlineValue, value)).wasOk())
                options.preset = value;
            // Checked after the read, so an empty value, inline or separate, fails instead of
            // leaving the preset unset.
            if (result.wasOk() && options.preset.isEmpty())
                return fail ("option --preset needs a preset name");
        }
        else if (option == "--state")
        {
            if ((result = once (option)).wasOk() && (result = reader.takeValue (option, inlineValue, value)).wasOk())
                options.stateFile = value;
            if (result.wasOk() && options.stateFile.isEmpty())
                return fail ("option --state needs a file name");
        }
        else if (option == "--save-state")
        {
            if ((result = once (option)).wasOk() && (result = reader.takeValue (option, inlineValue, value)).wasOk())
                options.saveStateFile = value;
            if (result.wasOk() && options.saveStateFile.isEmpty())
                return fail ("option --save-state needs a file name");
        }
        else if (option == "--set")
        {
            // No once check here: --set can repeat, and every assignment is kept in order. "a=b=c"
            // gives id "a" and value "b=c". Both sides are trimmed, and only the id must be
            // non-empty, so "gain=" stores an empty value for later checks.
            if ((result = reader.takeValue (option, inlineValue, value)).wasOk())
            {
                const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
                if (! value.containsChar ('=') || id.isEmpty())
                    return fail ("--set wants ID=VALUE, got \"" + value + "\"");
                options.assignments.add ({ id, value.fromFirstOccurrenceOf ("=", false, false).trim() });
            }
        }
        else if (option == "--chain")
        {
            if ((result = once (option)).wasOk() && (result = reader.takeValue (option, inlineValue, value)).wasOk())
                options.chain = value;
        }
        else if (option == "--oversampling")
        {
            if ((result = once (option)).wasOk() && (result = reader.takeValue (option, inlineValue, value)).wasOk())
            {
                // Stores the index rather than the text, so it can later be passed on as the
                // parameter value.
                options.oversampling = parseOversampling (value);
                if (! options.oversampling.has_value())
                    return fail ("--oversampling must be off, 2x, 4x or 8x, got \"" + value + "\"");
            }
        }
        else if (option == "--offline-quality")
        {
            if ((result = once (option)).wasOk() && (result = reader.takeValue (option, inlineValue, value)).wasOk())
            {
                // Only on or off are taken, in any case; other switch spellings such as true or 1
                // are refused here.
                if (value.equalsIgnoreCase ("on"))
                    options.offlineQuality = true;
                else if (value.equalsIgnoreCase ("off"))
                    options.offlineQuality = false;
                else
                    return fail ("--offline-quality must be on or off, got \"" + value + "\"");
            }
        }
        else if (option == "--anti-alias")
        {
            if ((result = once (option)).wasOk() && (result = reader.takeValue (option, inlineValue, value)).wasOk())
            {
                if (value.equalsIgnoreCase ("on"))
                    options.antiAliasing = true;
                else if (value.equalsIgnoreCase ("off"))
                    options.antiAliasing = false;
                else
                    return fail ("--anti-alias must be on or off, got \"" + value + "\"");
            }
        }
        else if (option == "--bits")
        {
            if ((result = once (option)).wasOk() && (result = reader.takeValue (option, inlineValue, value)).wasOk())
            {
                const auto bits = parseBits (value);
                if (! bits.has_value())
                    return fail ("--bits must be 16, 24 or 32f, got \"" + value + "\"");
                options.bits = *bits;
            }
        }
        else if (option == "--block")
        {
            if ((result = once (option)).wasOk() && (result = reader.takeValue (option, inlineValue, value)).wasOk())
            {
                // The limits come from the header. "0" and "65537" fail the range test, "abc" and
                // "-4" fail parsing, and the message repeats the text as it was given.
                const auto size = parseWholeNumber (value);
                if (! size.has_value() || *size < minBlockSize || *size > maxBlockSize)
                    return fail ("--block must be a whole number from " + juce::String (minBlockSize) + " to "
                                 + juce::String (maxBlockSize) + ", got \"" + value + "\"");
                options.blockSize = *size;
            }
        }
        else if (option == "--tail")                result = flag (options.tail);
        else if (option == "--compensate-latency")  result = flag (options.compensateLatency);
        else if (option == "--list-presets")        result = flag (options.listPresets);
        else if (option == "--list-params")         result = flag (options.listParams);
        else if (option == "--info")                result = flag (options.info);
        else if (option == "--quiet" || option == "-q") result = flag (options.quiet);
        else if (option == "--help" || option == "-h")  result = flag (options.help);
        else
            return fail ("unknown option " + option + " (see --help)");

        // Failures from the switches and from once or takeValue all arrive here.
        if (result.failed())
            return result;
    }

    // Help and queries print and exit, so they skip the input and output requirements below.
    if (options.help || options.isQuery())
        return juce::Result::ok();

    if (options.inputs.isEmpty())
    {
        // Saving a state alone needs neither inputs nor an output. "--save-state s.bin -o out.wav"
        // with no inputs still fails, since an output implies a render.
        if (options.saveStateFile.isNotEmpty() && options.output.isEmpty())
            return juce::Result::ok();
        return fail ("no input files given (see --help)");
    }
    if (options.output.isEmpty())
        return fail ("no output given: name it with -o");

    return juce::Result::ok();
}

juce::String usageText()
{
    // A raw string literal, so the text prints exactly as laid out, trailing newline included.
    return R"(Usage: morkhaal-render [options] INPUT... -o OUTPUT

Renders audio files through Morkhaal. Inputs may be WAV, AIFF or FLAC, mono or
stereo; each is processed at its own sample rate. The output is a WAV file, or
with several inputs a folder that receives one INPUT-NAME.wav per input.

Sound:
  --preset NAME           load a factory or user preset
  --state FILE            load a saved host state block (applied before --preset)
  --set ID=VALUE          set a parameter in its own units (repeatable, applied
                          after the preset, in order); choices take an index or
                          a name, switches 0/1, on/off or true/false; a macro
                          (macroCrunch, macroBody, macroPunch, macroSpace)
                          moves its stages as host automation does
  --chain TEXT            stage order, catalogue positions joined by commas
  --oversampling MODE     off, 2x, 4x or 8x
  --offline-quality on|off
                          on: the chain runs at 8x whatever the oversampling
                          says, as in a host's offline render with the
                          plug-in's offline option set (default: as the state
                          or a fresh instance has it, off)
  --anti-alias on|off     antiderivative anti-aliasing of the distortion,
                          shaper and clip curves (default: as the state has
                          it; a fresh instance has it on, a state saved
                          without the setting off)

Rendering:
  -o, --output PATH       output file, or folder for several inputs
  --bits 16|24|32f        output sample format (default: the input's)
  --block N               processing block size, 1 to 65536 (default 512)
  --tail                  keep rendering the reported tail after the input
  --compensate-latency    drop the reported latency so output lines up with input
  --save-state FILE       write the host state block of the chosen settings
  -q, --quiet             no progress bar and no warnings

Queries (print and exit without rendering):
  --list-presets          factory and user presets, one per line
  --list-params           identifier, name, range and default, one per line
  --info                  latency in samples and tail in seconds for the chosen
                          settings, per input (at 48000 Hz without inputs)
  -h, --help              this text
)";
}
} // namespace morkhaal::render

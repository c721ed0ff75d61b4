/*
 * Hosts the built plug-in through JUCE's VST3 and LV2 formats for tests, and reads or rewrites the
 * plug-in's own XML inside each format's host state. A lazily built Hosting object holds the
 * format manager, one cached plug-in description per format and a count of opened instances, until
 * closeHosting destroys it. State access runs in layers: unwrap peels off the format's envelope
 * and Base64, then findWrappedXml finds the plug-in's magic-prefixed block, and withPluginStateXml
 * splices an edited block back in and hands it to the stored rewrap function. The remaining
 * functions render test audio in cycling block sizes, check output against a ceiling, compare
 * buffers bit for bit and look up parameters.
 */
#include "HostedPlugin.h"


#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace morkhaal::host
{
namespace
{
// The plug-in writes its XML with the framework's binary wrapper: this magic
// number, a little-endian length (text plus terminator), then the text.
constexpr juce::uint32 stateMagic = 0x21324356;

// Shared hosting state: descriptions caches the single plug-in found in each bundle so later opens
// skip the scan, and opened counts only successful instance creations.
struct Hosting
{
    juce::AudioPluginFormatManager formats;
    std::map<Format, std::unique_ptr<juce::PluginDescription>> descriptions;
    std::map<Format, int> opened;

    Hosting()
    {
        formats.addFormat (new juce::VST3PluginFormat());
        formats.addFormat (new juce::LV2PluginFormat());
    }

    // Matches by registered format name; a null result is reported by openInstance as a missing
    // format.
    juce::AudioPluginFormat* formatFor (Format format)
    {
        const auto wanted = format == Format::vst3 ? juce::VST3PluginFormat::getFormatName()
                                                   : juce::LV2PluginFormat::getFormatName();
        for (auto* f : formats.getFormats())
            if (f->getName() == wanted)
                return f;
        return nullptr;
    }
};

// Returns the owning pointer itself so closeHosting can reset it; the next call after a reset
// builds a fresh Hosting with empty caches and zero counts.
std::unique_ptr<Hosting>& hosting()
{
    static std::unique_ptr<Hosting> instance;
    if (instance == nullptr)
        instance = std::make_unique<Hosting>();
    return instance;
}

juce::String bundlePath (Format format)
{
    return format == Format::vst3 ? MORKHAAL_HOST_VST3_BUNDLE : MORKHAAL_HOST_LV2_BUNDLE;
}

/** Offset of the plug-in's wrapped XML inside `block`, or -1. */
int findWrappedXml (const juce::MemoryBlock& block)
{
    const auto size = (int) block.getSize();
    const auto* bytes = static_cast<const char*> (block.getData());
    // Tries every byte offset because the block's position is unknown; the bound keeps the magic
    // and length words inside the block, so a 20-byte block checks offsets 0 to 12.
    for (int i = 0; i + 8 <= size; ++i)
    {
        if (juce::ByteOrder::littleEndianInt (bytes + i) != stateMagic)
            continue;
        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt (bytes + i + 4);
        // A magic match counts only if the length is positive, the whole text fits, and the text
        // begins with '<', which skips stray bytes that happen to equal the magic; the 64-bit
        // length keeps the sum from overflowing.
        if (length > 0 && i + 8 + length <= size && bytes[i + 8] == '<')
            return i;
    }
    return -1;
}

/** The LV2 host keeps the plug-in's block, in JUCE's Base64 form, as the
    string value of the wrapper's "StateString" property of a Turtle text.
    Returns the range of that string's characters inside `text`. */
juce::Range<int> lv2StateStringRange (const juce::String& text)
{
    // Takes the first occurrence of the key and the first quoted string after it; an empty quoted
    // string gives an empty range, which unwrap treats as missing.
    const auto key = text.indexOf ("StateString");
    if (key < 0)
        return {};
    const auto open = text.indexOfChar (key, '"');
    if (open < 0)
        return {};
    const auto close = text.indexOfChar (open + 1, '"');
    if (close < 0)
        return {};
    return { open + 1, close };
}

/** The bytes the plug-in's own state functions read and write, inside a host
    state block; `rewrap` turns a changed inner block back into a host block. */
struct InnerBlock
{
    juce::MemoryBlock data;
    std::function<juce::MemoryBlock (const juce::MemoryBlock&)> rewrap;
};

bool unwrap (Format format, const juce::MemoryBlock& hostState, InnerBlock& inner, juce::String& error)
{
    if (format == Format::vst3)
    {
        // <VST3PluginState><IComponent>Base64</IComponent>...</VST3PluginState>
        auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        if (head == nullptr)
        {
            error = "the VST3 host's state is not its usual XML";
            return false;
        }
        auto* component = head->getChildByName ("IComponent");
        if (component == nullptr)
        {
            error = "the VST3 host's state has no IComponent block";
            return false;
        }
        inner.data.reset();
        if (! inner.data.fromBase64Encoding (component->getAllSubText()))
        {
            error = "the IComponent block is not Base64";
            return false;
        }
        // The parsed tree moves into a shared pointer so the copyable std::function can hold it;
        // each rewrap works on a copy, so it can run several times on the same unchanged tree.
        std::shared_ptr<juce::XmlElement> shared (std::move (head));
        inner.rewrap = [shared] (const juce::MemoryBlock& changed)
        {
            juce::XmlElement copy (*shared);
            auto* c = copy.getChildByName ("IComponent");
            // Only the IComponent text is replaced; every other child and attribute of the host's
            // XML is written back as parsed.
            c->deleteAllTextElements();
            c->addTextElement (changed.toBase64Encoding());
            juce::MemoryBlock out;
            juce::AudioProcessor::copyXmlToBinary (copy, out);
            return out;
        };
        return true;
    }

    // LV2 state is handled as text, with the Base64 spliced in and out by character range.
    const auto text = hostState.toString();
    const auto range = lv2StateStringRange (text);
    if (range.isEmpty())
    {
        error = "the LV2 host's state has no StateString property";
        return false;
    }
    inner.data.reset();
    if (! inner.data.fromBase64Encoding (text.substring (range.getStart(), range.getEnd())))
    {
        error = "the LV2 StateString is not Base64";
        return false;
    }
    // Captures the whole text and the range, so the new Base64 lands in the same place with the
    // surrounding Turtle unchanged; the output is the UTF-8 bytes without a terminator.
    inner.rewrap = [text, range] (const juce::MemoryBlock& changed)
    {
        const auto replaced = text.replaceSection (range.getStart(), range.getLength(), changed.toBase64Encoding());
        juce::MemoryBlock out;
        out.append (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
        return out;
    };
    return true;
}
} // namespace

juce::String formatName (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

std::unique_ptr<juce::AudioPluginInstance> openInstance (Format format, double sampleRate, int blockSize,
                                                         juce::String& error)
{
    auto& h = *hosting();
    auto* pluginFormat = h.formatFor (format);
    if (pluginFormat == nullptr)
    {
        error = "the host has no " + formatName (format) + " format";
        return {};
    }

    // operator[] inserts an empty entry on first use; a failed scan leaves it empty, so the next
    // call scans again.
    auto& description = h.descriptions[format];
    if (description == nullptr)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        pluginFormat->findAllTypesForFile (found, bundlePath (format));
        // Zero or several matches both fail, with the count in the message, for example "2
        // plug-ins found in ...".
        if (found.size() != 1)
        {
            error = juce::String (found.size()) + " plug-ins found in " + bundlePath (format) + ", expected 1";
            return {};
        }
        // removeAndReturn takes the description out of the OwnedArray, so the cache owns it after
        // found is destroyed.
        description.reset (found.removeAndReturn (0));
    }

    auto instance = pluginFormat->createInstanceFromDescription (*description, sampleRate, blockSize, error);
    // When the instance is null, error is never left empty: the format's own message stays, or a
    // generic one is set.
    if (instance != nullptr)
        ++h.opened[format];
    else if (error.isEmpty())
        error = "the format returned no instance";
    return instance;
}

int instancesOpened (Format format)
{
    // A format never opened reads as zero, inserted by operator[].
    return hosting()->opened[format];
}

void closeHosting()
{
    hosting().reset();
}

//==============================================================================
/** Where the plug-in's own wrapped XML starts inside the format's state, in
    `inner`; -1, with `error` filled, if it is not there. */
static int locatePluginState (Format format, const juce::MemoryBlock& hostState, InnerBlock& inner, juce::String& error)
{
    // unwrap has already filled error on failure.
    if (! unwrap (format, hostState, inner, error))
        return -1;

    const auto at = findWrappedXml (inner.data);
    if (at < 0)
        error = "no wrapped XML inside the " + formatName (format) + " state";
    return at;
}

std::unique_ptr<juce::XmlElement> pluginStateXml (Format format, const juce::MemoryBlock& hostState,
                                                  juce::String& error)
{
    InnerBlock inner;
    const auto at = locatePluginState (format, hostState, inner, error);
    if (at < 0)
        return {};
    // Parses from the located offset; findWrappedXml already checked that the stated length fits
    // inside the inner block.
    auto xml = juce::AudioProcessor::getXmlFromBinary (static_cast<const char*> (inner.data.getData()) + at,
                                                       (int) inner.data.getSize() - at);
    if (xml == nullptr)
        error = "the wrapped state is not XML";
    return xml;
}

juce::MemoryBlock withPluginStateXml (Format format, const juce::MemoryBlock& hostState,
                                      const juce::XmlElement& xml, juce::String& error)
{
    InnerBlock inner;
    const auto at = locatePluginState (format, hostState, inner, error);
    if (at < 0)
        return {};

    // Whatever the format wrapper keeps after the plug-in's block (JUCE's
    // VST3 wrapper appends its own) stays as it was.
    const auto oldLength = 8 + (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (inner.data.getData()) + at + 4);
    juce::MemoryBlock replacement;
    juce::AudioProcessor::copyXmlToBinary (xml, replacement);

    // The new inner block is the bytes before the old one, the freshly wrapped XML, then
    // everything after at + oldLength; with at 16 and a stored length of 100 the kept tail starts
    // at byte 124.
    juce::MemoryBlock changed;
    changed.append (inner.data.getData(), (size_t) at);
    changed.append (replacement.getData(), replacement.getSize());
    changed.append (static_cast<const char*> (inner.data.getData()) + at + oldLength,
                    inner.data.getSize() - (size_t) (at + oldLength));
    // rewrap puts the changed block back into the format's own envelope.
    return inner.rewrap (changed);
}

juce::String chainOf (Format format, juce::AudioPluginInstance& instance)
{
    // Failures come back as text in angle brackets, so a missing state, a missing attribute and an
    // empty chain all read differently.
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    juce::String error;
    const auto xml = pluginStateXml (format, state, error);
    if (xml == nullptr)
        return "<" + error + ">";
    if (! xml->hasAttribute ("chain"))
        return "<no chain attribute>";
    return xml->getStringAttribute ("chain");
}

//==============================================================================
juce::AudioBuffer<float> makeKicks (double sampleRate, int numChannels, int numSamples, float peakDb)
{
    juce::AudioBuffer<float> out (numChannels, numSamples);
    out.clear();

    // One hit every 0.3 s: a sine whose pitch falls from 150 to 50 Hz, a
    // short click of noise on the attack, and a quiet noise floor.
    const auto hitSpacing = juce::jmax (1, (int) (0.3 * sampleRate));
    // Fixed seed, so the same arguments give the same noise every run.
    juce::Random random (0x4b1c);
    double phase = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = (double) (i % hitSpacing) / sampleRate;
        if (i % hitSpacing == 0)
            phase = 0.0;
        // Pitch falls from 150 Hz at each hit's start to about 86.8 Hz after 40 ms, then toward 50
        // Hz.
        const auto frequency = 50.0 + 100.0 * std::exp (-t / 0.04);
        // Phase accumulates per sample, so the falling pitch sweeps without jumps.
        phase += juce::MathConstants<double>::twoPi * frequency / sampleRate;
        const auto body = std::sin (phase) * std::exp (-t / 0.25);
        const auto click = std::exp (-t / 0.004);
        for (int c = 0; c < numChannels; ++c)
        {
            // Each channel draws its own noise, so channels share the body and differ only in
            // noise.
            const auto noise = (double) random.nextFloat() * 2.0 - 1.0;
            out.setSample (c, i, (float) (body + noise * (0.3 * click + 0.01)));
        }
    }

    // Scales so the loudest sample over all channels sits at peakDb, for example -6 dB gives a
    // peak of about 0.501; a silent or empty buffer is left unscaled.
    const auto peak = out.getMagnitude (0, numSamples);
    if (peak > 0.0f)
        out.applyGain (juce::Decibels::decibelsToGain (peakDb) / peak);
    return out;
}

void processHosted (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    // Processes under the instance's callback lock, and writes silence instead while the instance
    // is suspended; the MIDI buffer stays empty.
    const juce::ScopedLock sl (instance.getCallbackLock());
    if (instance.isSuspended())
        block.clear();
    else
        instance.processBlock (block, midi);
}

void renderInPlace (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& audio,
                    const std::vector<int>& blockSizes,
                    const std::function<void (int, int)>& beforeBlock,
                    const std::function<void (const juce::AudioBuffer<float>&, int)>& afterBlock)
{
    jassert (! blockSizes.empty());
    size_t next = 0;
    for (int start = 0; start < audio.getNumSamples();)
    {
        // Block sizes cycle and the last block is cut short: sizes {64, 100} over 300 samples give
        // blocks of 64, 100, 64 and 72.
        const auto length = juce::jmin (blockSizes[next], audio.getNumSamples() - start);
        next = (next + 1) % blockSizes.size();

        if (beforeBlock)
            beforeBlock (start, length);

        // This buffer points into audio's own channel memory from start, so the plug-in writes its
        // output straight into audio.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        processHosted (instance, block);

        if (afterBlock)
            afterBlock (block, start);

        start += length;
    }
}

//==============================================================================
void OutputCheck::add (const juce::AudioBuffer<float>& block, juce::int64 position, float ceilingDb)
{
    // The ceiling is the very last step of the plug-in's output stage, so it
    // holds to the last bit; the tolerance only covers the host's conversion
    // of the normalised parameter value back to decibels.
    const auto limit = juce::Decibels::decibelsToGain (ceilingDb) * 1.0001f;

    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        const auto* data = block.getReadPointer (c);
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto x = data[i];
            // Non-finite samples are counted apart and kept out of peak and the ceiling test.
            if (! std::isfinite (x))
            {
                if (nonFinite++ == 0)
                    firstNonFinite = position + i;
                continue;
            }
            const auto magnitude = std::abs (x);
            peak = juce::jmax (peak, magnitude);
            if (magnitude > limit)
            {
                // firstOver and firstNonFinite are sample positions per channel, built from the
                // caller's position plus the index in this block.
                if (overCeiling++ == 0)
                    firstOver = position + i;
                // The ceiling can differ between calls, so the ceiling in force at the worst
                // overshoot is kept with it; the -1000 floor only matters for zero, which never
                // passes the limit.
                const auto overDb = juce::Decibels::gainToDecibels (magnitude, -1000.0f) - ceilingDb;
                if (overDb > worstOverDb)
                {
                    worstOverDb = overDb;
                    worstOverCeilingDb = ceilingDb;
                }
            }
        }
    }
    // seen counts samples per channel, not over all channels.
    seen += block.getNumSamples();
}

juce::String OutputCheck::describe() const
{
    juce::String text;
    // The -200 dB floor prints silence as -200.00 instead of minus infinity.
    text << seen << " samples per channel, peak " << juce::String (juce::Decibels::gainToDecibels (peak, -200.0f), 2) << " dBFS";
    if (nonFinite > 0)
        text << "; " << nonFinite << " non-finite samples, the first at sample " << firstNonFinite;
    if (overCeiling > 0)
        text << "; " << overCeiling << " samples above the ceiling, the first at sample " << firstOver
             << ", the worst " << juce::String (worstOverDb, 3) << " dB above a ceiling of "
             << juce::String (worstOverCeilingDb, 2) << " dBFS";
    return text;
}

juce::int64 firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                             float& maxDifference)
{
    maxDifference = 0.0f;
    juce::int64 first = -1;
    // A shape mismatch reports an infinite difference at sample 0.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
    {
        maxDifference = std::numeric_limits<float>::infinity();
        return 0;
    }
    for (int c = 0; c < a.getNumChannels(); ++c)
    {
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto x = a.getSample (c, i), y = b.getSample (c, i);
            // Compares bits, so that two NaNs count as different as well.
            if (std::memcmp (&x, &y, sizeof (float)) != 0)
            {
                // The earliest index over all channels wins, since a later channel can differ
                // earlier than the first one did; -1 remains only when every bit matches.
                if (first < 0 || i < first)
                    first = i;
                // A difference that is NaN or infinite counts as infinite.
                maxDifference = juce::jmax (maxDifference, std::isfinite (x - y) ? std::abs (x - y)
                                                                                  : std::numeric_limits<float>::infinity());
            }
        }
    }
    return first;
}

//==============================================================================
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    juce::AudioProcessorParameter* found = nullptr;
    for (auto* p : instance.getParameters())
    {
        if (p->getName (1024) == name)
        {
            // A name shared by two parameters returns null, the same as no match, so a caller
            // never gets one of several.
            if (found != nullptr)
                return nullptr;
            found = p;
        }
    }
    return found;
}

float ceilingDbFromNormalised (float normalised) noexcept
{
    // Maps 0 to ceilingMinDb and 1 to ceilingMaxDb linearly, so 0.5 gives their midpoint;
    // out-of-range input is clamped first.
    return ceilingMinDb + (ceilingMaxDb - ceilingMinDb) * juce::jlimit (0.0f, 1.0f, normalised);
}

std::vector<juce::AudioProcessorParameter*> automatableParameters (juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> result;
    // The bypass parameter is left out by pointer; when there is none, the null pointer matches no
    // parameter and all are returned.
    const auto* bypass = instance.getBypassParameter();
    for (auto* p : instance.getParameters())
        if (p != bypass)
            result.push_back (p);
    return result;
}

std::vector<float> parameterValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    // Includes the bypass parameter, so indices match getParameters rather than
    // automatableParameters; values are normalised.
    for (auto* p : instance.getParameters())
        values.push_back (p->getValue());
    return values;
}
} // namespace morkhaal::host

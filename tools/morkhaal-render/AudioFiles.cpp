/*
 * Opens audio inputs, picks an output depth and writes outputs so that a target name only ever
 * receives a finished file. openInput tries WAV, AIFF and FLAC in turn on one stream and rejects
 * files the renderer cannot take, leaving the reader empty on any failure. WavOutput::create
 * checks the target's folder, then opens a writer on a hidden temporary beside the target. write
 * appends blocks and quantises integer depths itself, and commit closes the writer, checks the
 * file's size and moves the temporary over the target. writeFileAtomically follows the same
 * temporary-then-move path for raw bytes.
 */
#include "AudioFiles.h"

#include <cmath>

namespace morkhaal::render
{
namespace
{
// Wraps the full path in double quotes so that paths with spaces stay readable inside error
// messages.
juce::String quoted (const juce::File& f) { return "\"" + f.getFullPathName() + "\""; }

/** Full scale of an integer depth, and the step from a float in -1..1 to
    the left-justified 32-bit integer the framework's writers take. */
struct IntegerFormat
{
    double fullScale;
    // The clamp's upper bound; the lower one is -maximum - 1, so -1.0 maps to exactly -fullScale.
    int maximum;
    int shift;
};

// Only 16 is singled out: every other depth that reaches here gets the 24-bit scale, whose shift
// of 8 puts its 24 bits at the top of the 32-bit word.
IntegerFormat integerFormat (int bits)
{
    if (bits == 16)
        return { 32768.0, 32767, 16 };
    return { 8388608.0, 8388607, 8 };
}
} // namespace

juce::Result openInput (const juce::File& file, std::unique_ptr<juce::AudioFormatReader>& reader)
{
    if (! file.exists())
        return juce::Result::fail ("input " + quoted (file) + " does not exist");
    if (file.isDirectory())
        return juce::Result::fail ("input " + quoted (file) + " is a folder, not an audio file");

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return juce::Result::fail ("cannot read input " + quoted (file) + ": " + stream->getStatus().getErrorMessage());

    // A reader keeps only the format's name, so the formats may be local.
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    for (juce::AudioFormat* format : { static_cast<juce::AudioFormat*> (&wav), static_cast<juce::AudioFormat*> (&aiff),
                                       static_cast<juce::AudioFormat*> (&flac) })
    {
        // A failed attempt may have read from the stream, so it is rewound before the next format;
        // passing false leaves the stream with the unique_ptr when a format does not match.
        stream->setPosition (0);
        if (auto* r = format->createReaderFor (stream.get(), false))
        {
            stream.release();  // the reader owns it now
            reader.reset (r);
            break;
        }
    }

    if (reader == nullptr)
        return juce::Result::fail ("input " + quoted (file) + " is not a WAV, AIFF or FLAC file");

    // Resetting before each failure return keeps the rule that a failed result never leaves a
    // reader behind; the count is copied first because the reader holding it is about to go.
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        const auto channels = (int) reader->numChannels;
        reader.reset();
        return juce::Result::fail ("input " + quoted (file) + " has " + juce::String (channels)
                                   + " channels; only mono and stereo files can be rendered");
    }
    // Written as a negated comparison so that a NaN sample rate fails too, not just zero or
    // negative ones.
    if (! (reader->sampleRate > 0.0) || reader->lengthInSamples < 0)
    {
        reader.reset();
        return juce::Result::fail ("input " + quoted (file) + " has no usable sample rate or length");
    }
    return juce::Result::ok();
}

int outputBitsFor (OutputBits choice, const juce::AudioFormatReader& input)
{
    switch (choice)
    {
        case OutputBits::int16:   return 16;
        case OutputBits::int24:   return 24;
        case OutputBits::float32: return 32;
        case OutputBits::asInput: break;
    }
    // Reached only for asInput. Example: 20-bit integer input gives 24, 8-bit gives 16, and 32-bit
    // integer or any float input gives 32.
    if (input.usesFloatingPointData || input.bitsPerSample > 24)
        return 32;
    return input.bitsPerSample > 16 ? 24 : 16;
}

//==============================================================================
juce::Result checkWritableTarget (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return juce::Result::fail ("cannot write " + quoted (target) + ": folder " + quoted (folder) + " does not exist");
    if (target.isDirectory())
        return juce::Result::fail ("cannot write " + quoted (target) + ": it is a folder");
    return juce::Result::ok();
}

// The temporary is named after the target and made beside it, so the final move stays within one
// folder; scratch holds one reusable vector per channel.
WavOutput::WavOutput (const juce::File& t, int channels, int b)
    : target (t),
      temporary (t, juce::TemporaryFile::useHiddenFile),
      numChannels (channels),
      bits (b),
      scratch ((size_t) channels)
{
}

WavOutput::~WavOutput()
{
    // The writer closes its stream; the temporary is then removed by its own
    // destructor unless commit() already moved it over the target.
    writer.reset();
}

juce::Result WavOutput::create (const juce::File& target, double sampleRate, int numChannels, int bits,
                                std::unique_ptr<WavOutput>& result)
{
    if (auto check = checkWritableTarget (target); check.failed())
        return check;

    std::unique_ptr<WavOutput> out (new WavOutput (target, numChannels, bits));

    // On any failure return below, out is destroyed and its temporary file is removed with it, so
    // a failed create leaves nothing behind.
    auto stream = std::make_unique<juce::FileOutputStream> (out->temporary.getFile());
    if (! stream->openedOk())
        return juce::Result::fail ("cannot write " + quoted (target) + ": " + stream->getStatus().getErrorMessage());

    out->writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                                               bits, {}, 0));
    // The stream is released only once a writer exists; if none is made, the stream is still owned
    // here and closes on return.
    if (out->writer == nullptr)
        return juce::Result::fail ("cannot write " + quoted (target) + ": no WAV writer for "
                                   + juce::String (sampleRate) + " Hz, " + juce::String (bits) + " bits");
    stream.release();  // the writer owns it now

    result = std::move (out);
    return juce::Result::ok();
}

juce::Result WavOutput::write (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    if (numSamples <= 0)
        return juce::Result::ok();

    bool ok = false;
    if (bits == 32)
    {
        // The second pointer repeats channel 0 for a mono buffer, so it never names a channel the
        // buffer lacks; the writer reads only numChannels of them.
        const float* channels[2] = { buffer.getReadPointer (0, start),
                                     buffer.getReadPointer (juce::jmin (1, buffer.getNumChannels() - 1), start) };
        ok = writer->writeFromFloatArrays (channels, numChannels, numSamples);
    }
    else
    {
        // The framework's own float-to-integer path scales by 2^31 - 1 and
        // truncates, which moves large positive samples down by one step.
        const auto format = integerFormat (bits);
        // Three slots leave a null after the second channel, which ends the list the writer takes.
        const int* channels[3] = {};
        for (int c = 0; c < numChannels; ++c)
        {
            auto& out = scratch[(size_t) c];
            out.resize ((size_t) numSamples);
            const auto* in = buffer.getReadPointer (c, start);
            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = std::isfinite (in[i]) ? (double) in[i] : 0.0;
                // Non-finite samples become silence. Example at 16 bits: 0.5 gives 16384, 1.0
                // gives 32768 clipped to 32767, and -1.0 stays -32768.
                const auto q = juce::jlimit (-format.maximum - 1, format.maximum, (int) std::lround (x * format.fullScale));
                // The shift runs on the unsigned bit pattern, so negative values move to the top
                // bits the same way positive ones do.
                out[(size_t) i] = (int) ((unsigned int) q << format.shift);
            }
            channels[c] = out.data();
        }
        ok = writer->write (channels, numSamples);
    }

    if (! ok)
        return juce::Result::fail ("writing " + quoted (target) + " failed (disk full?)");
    // Counted only after a successful write, so commit checks the file against frames that really
    // reached the writer.
    framesWritten += numSamples;
    return juce::Result::ok();
}

juce::Result WavOutput::commit()
{
    // Closing the writer rewrites the header with the final length.
    writer.reset();

    // Example: 48000 stereo frames at 24 bits need 48000 × 2 × 3 = 288000 data bytes, and a
    // shorter file means writes were lost. On failure the temporary stays in place and the
    // destructor removes it.
    const auto dataBytes = framesWritten * numChannels * (bits / 8);
    if (temporary.getFile().getSize() < dataBytes)
        return juce::Result::fail ("writing " + quoted (target) + " failed (disk full?)");

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot move the finished file onto " + quoted (target));
    return juce::Result::ok();
}

juce::Result writeFileAtomically (const juce::File& target, const juce::MemoryBlock& data)
{
    if (auto check = checkWritableTarget (target); check.failed())
        return check;

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        // The inner scope closes the stream before the move, so the temporary is complete and no
        // longer open when it replaces the target.
        juce::FileOutputStream stream (temporary.getFile());
        if (! stream.openedOk() || ! stream.write (data.getData(), data.getSize()))
            return juce::Result::fail ("cannot write " + quoted (target));
        // Flushing first makes any error in buffered writes show in the status before the file is
        // moved.
        stream.flush();
        if (stream.getStatus().failed())
            return juce::Result::fail ("cannot write " + quoted (target) + ": " + stream.getStatus().getErrorMessage());
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot move the finished file onto " + quoted (target));
    return juce::Result::ok();
}
} // namespace morkhaal::render

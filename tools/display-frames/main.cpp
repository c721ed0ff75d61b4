// morkhaal-display-frames: records what the display is sent. A kick runs
// through the processor set up for each picture of the display, and the
// frames getFrame answers along the way are written as JSON together with the
// parameter values that picture was recorded with, so the page can be drawn
// and timed with real frames and no plug-in behind it.
//
//   morkhaal-display-frames --out FILE.json [--kick KICK.wav]
//   morkhaal-display-frames --standalone-settings FILE [--easy]
//   morkhaal-display-frames --state [--easy]
//
// Without --kick the kick is synthesised, so the output is the same on every
// machine. --standalone-settings writes a settings file that opens the
// standalone application in the full view with EQ 1 on the display (the easy
// view with --easy); --state prints that state as Base64 text, the way the
// LV2 plug-in keeps it in a host's saved session.

#include "Editor/NativeFunctions.h"
#include "Engine/PluginProcessor.h"
#include "Parameters/Params.h"
#include "../common/KickScene.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// The page asks about 30 times a second.
constexpr int samplesPerFrame = 1600;
constexpr double beatSeconds = 0.5;

using morkhaal::tools::ParameterValue;

struct Picture
{
    const char* name;
    int stage;
    const char* chain;
    std::vector<ParameterValue> values;
    int numFrames;
};

const std::vector<Picture> pictures {
    { "eq", skarn::pid::eq1, "0", morkhaal::tools::eqOnAKick, 16 },
    { "filter", skarn::pid::filter1, "0,26",
      { { "filter1On", 1 }, { "ft1_type", 0 }, { "ft1_cutoff", 900 }, { "ft1_resonance", 45 } },
      2 },
    { "clip", skarn::pid::clip1, "0,28",
      { { "clip1On", 1 }, { "cl1_drive", 18 }, { "cl1_tone", 150 }, { "cl1_symmetry", 30 }, { "cl1_clipfilter", 6000 } },
      2 },
    { "reverb", skarn::pid::reverb1, "0,20",
      { { "reverb1On", 1 }, { "rv1_decay", 1.8 }, { "rv1_predelay", 24 }, { "rv1_mix", 25 } },
      2 },
    { "dist", skarn::pid::dist1, "0,1",
      { { "dist1On", 1 }, { "ds1_type", 2 }, { "ds1_drive", 60 } },
      2 },
    { "shaper", skarn::pid::shaper1, "0,5",
      { { "shaper1On", 1 }, { "ws1_amount", 55 } },
      2 },
    { "phaser", skarn::pid::phaser1, "0,22",
      { { "phaser1On", 1 }, { "ph1_depth", 70 }, { "ph1_spread", 50 }, { "ph1_rate", 0.4 } },
      2 },
    { "flanger", skarn::pid::flanger1, "0,24",
      { { "flanger1On", 1 }, { "fl1_depth", 60 }, { "fl1_spread", 30 }, { "fl1_rate", 0.3 } },
      2 },
};

bool readKick (const juce::File& file, juce::AudioBuffer<float>& kick)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return false;

    // One beat at the recording's own rate is close enough for a picture.
    const auto length = (int) std::min<juce::int64> (reader->lengthInSamples, (juce::int64) (beatSeconds * sampleRate));
    juce::AudioBuffer<float> read ((int) std::max (1u, reader->numChannels), length);
    reader->read (&read, 0, length, 0, true, true);

    kick.setSize (2, (int) (beatSeconds * sampleRate));
    kick.clear();
    for (int c = 0; c < 2; ++c)
        kick.copyFrom (c, 0, read, std::min (c, read.getNumChannels() - 1), 0, length);
    return true;
}

void setParameter (MorkhaalAudioProcessor& p, const juce::String& id, double value)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p.parameters.getParameter (id));
    if (parameter == nullptr)
    {
        std::cerr << "morkhaal-display-frames: no parameter " << id << std::endl;
        std::exit (1);
    }
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
}

/** A number with at most `decimals` decimals and no trailing zeros. */
juce::String number (double value, int decimals)
{
    auto text = juce::String (value, decimals);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text == "-0" ? "0" : text;
}

juce::String arrayText (const juce::var& array, int decimals)
{
    juce::StringArray numbers;
    if (const auto* items = array.getArray())
        for (const auto& item : *items)
            numbers.add (number ((double) item, decimals));
    return "[" + numbers.joinIntoString (",") + "]";
}

/** A frame as the page receives it, with the levels rounded: a tenth of a
    decibel and a thousandth of a sample value are below what a pixel shows,
    and keep the recording small. */
juce::String frameText (const juce::var& frame)
{
    juce::StringArray parts;
    parts.add ("\"input\":" + number ((double) frame["input"], 2));
    parts.add ("\"output\":" + number ((double) frame["output"], 2));
    parts.add (juce::String ("\"clipping\":") + ((bool) frame["clipping"] ? "true" : "false"));
    parts.add ("\"stage\":" + juce::String ((int) frame["stage"]));
    for (const auto* name : { "spectrum", "curve" })
        if (frame.hasProperty (name))
            parts.add ("\"" + juce::String (name) + "\":" + arrayText (frame[name], 1));
    if (frame.hasProperty ("transfer"))
        parts.add ("\"transfer\":" + arrayText (frame["transfer"], 3));
    return "{" + parts.joinIntoString (",") + "}";
}

/** The page's plain value of a parameter: units, a choice's index, or a switch. */
juce::String pageValueText (MorkhaalAudioProcessor& p, const juce::String& id)
{
    auto* parameter = p.parameters.getParameter (id);
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        return juce::String (choice->getIndex());
    if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (parameter))
        return toggle->get() ? "true" : "false";
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
    return number (ranged->convertFrom0to1 (ranged->getValue()), 2);
}

juce::String record (const Picture& picture, const juce::AudioBuffer<float>& kick)
{
    MorkhaalAudioProcessor p;
    p.setChainOrder (picture.chain);
    for (const auto& v : picture.values)
        setParameter (p, v.id, v.value);
    p.selectedStage = picture.stage;
    p.prepareToPlay (sampleRate, blockSize);

    // Two beats to settle the reverb and the sweeps, then one frame every
    // 1600 samples while the kick keeps beating; the first frame lands 40 ms
    // into a beat, where the analyser's window holds the kick's body.
    const auto settle = 2 * kick.getNumSamples();
    const auto firstFrame = settle + (int) (0.040 * sampleRate);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::StringArray frames;
    const skarn::native::Args args { juce::var (picture.stage) };

    for (int start = 0, nextFrame = firstFrame; (int) frames.size() < picture.numFrames; start += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, kick.getSample (c, (start + i) % kick.getNumSamples()));
        p.processBlock (block, midi);

        if (start + blockSize >= nextFrame)
        {
            frames.add (frameText (skarn::native::getFrame (p, args)));
            nextFrame += samplesPerFrame;
        }
    }

    juce::StringArray values;
    for (const auto& v : picture.values)
        values.add ("\"" + juce::String (v.id) + "\":" + pageValueText (p, v.id));

    return "\"" + juce::String (picture.name) + "\":{\"stage\":" + juce::String (picture.stage)
         + ",\"chain\":\"" + picture.chain + "\",\"values\":{" + values.joinIntoString (",")
         + "},\"frames\":[\n" + frames.joinIntoString (",\n") + "]}";
}

int writeFrames (const juce::File& out, const juce::File& kickFile)
{
    juce::AudioBuffer<float> kick;
    if (kickFile == juce::File())
        kick = morkhaal::tools::synthesisedKick (sampleRate, beatSeconds);
    else if (! readKick (kickFile, kick))
    {
        std::cerr << "morkhaal-display-frames: cannot read " << kickFile.getFullPathName() << std::endl;
        return 1;
    }

    juce::StringArray parts;
    for (const auto& picture : pictures)
        parts.add (record (picture, kick));

    const auto text = "{\"sampleRate\":" + juce::String ((int) sampleRate) + ",\n\"pictures\":{\n"
                    + parts.joinIntoString (",\n") + "}}\n";
    if (! out.replaceWithText (text))
    {
        std::cerr << "morkhaal-display-frames: cannot write " << out.getFullPathName() << std::endl;
        return 1;
    }
    return 0;
}

/** A fresh instance's state with EQ 1 on the display, in either view, as a host stores it: Base64 text. */
juce::String freshState (bool easy)
{
    MorkhaalAudioProcessor p;
    p.easyMode = easy;
    p.selectedStage = skarn::pid::eq1;
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state.toBase64Encoding();
}

int writeStandaloneSettings (const juce::File& out, bool easy)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Morkhaal";
    juce::PropertiesFile settings (out, options);
    settings.setValue ("filterState", freshState (easy));
    if (! settings.save())
    {
        std::cerr << "morkhaal-display-frames: cannot write " << out.getFullPathName() << std::endl;
        return 1;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    const auto valueOf = [&] (const char* option)
    {
        const auto i = args.indexOf (option);
        return i >= 0 && i + 1 < args.size() ? juce::File::getCurrentWorkingDirectory().getChildFile (args[i + 1]) : juce::File();
    };

    const auto easy = args.contains ("--easy");
    if (const auto settings = valueOf ("--standalone-settings"); settings != juce::File())
        return writeStandaloneSettings (settings, easy);
    if (args.contains ("--state"))
    {
        std::cout << freshState (easy) << std::endl;
        return 0;
    }
    if (const auto out = valueOf ("--out"); out != juce::File())
        return writeFrames (out, valueOf ("--kick"));

    std::cerr << "usage: morkhaal-display-frames --out FILE.json [--kick KICK.wav]\n"
                 "       morkhaal-display-frames --standalone-settings FILE [--easy]\n"
                 "       morkhaal-display-frames --state [--easy]" << std::endl;
    return 2;
}

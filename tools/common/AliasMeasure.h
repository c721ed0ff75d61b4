#pragma once

// Aliasing as a producer with an analyser sees it: a sine at -6 dBFS through
// one curve stage alone (EQ 1 off, ceiling 0 dB) at 48 kHz, and the worst
// product that is not a harmonic of it, relative to the fundamental. The
// output gain is at -18 dB so that the ceiling never acts: with the level
// compensation a folding curve comes out well above full scale, and the
// ceiling's own clipping at the host rate would be measured instead. The
// sine sits exactly on an analysis bin, so are its harmonics and every alias
// of them (the oversampled rates are whole multiples of the bin count): a
// plain rectangular window then leaks nothing and the floor is the
// arithmetic's own.

#include "Engine/PluginProcessor.h"
#include "Parameters/Params.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <limits>
#include <vector>

namespace morkhaal::alias
{
constexpr double sampleRate = 48000.0;
constexpr int fftOrder = 16;
constexpr int fftSize = 1 << fftOrder;
constexpr int blockSize = 512;

/** The bin nearest to a frequency; odd, so that no harmonic's alias can land
    on another harmonic's bin. */
inline int binFor (double hz)
{
    const auto bin = (int) std::lround (hz * fftSize / sampleRate);
    return bin | 1;
}

inline double binFrequency (int bin) { return bin * sampleRate / fftSize; }

/** One curve stage, alone in the chain, with its settings. */
struct Scenario
{
    skarn::pid::Kind kind = skarn::pid::Kind::distortion;
    int type = 0;
    // In the parameter's own units: distortion drive %, shaper amount %,
    // clip drive dB.
    float drive = 38.0f;
};

inline void setParameter (MorkhaalAudioProcessor& p, const juce::String& id, float value)
{
    if (auto* param = p.parameters.getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

/** The magnitude spectrum (linear, 0 .. fftSize/2) of one channel of the
    stage's steady output for a sine at `bin`. */
inline std::vector<float> render (const Scenario& s, int oversamplingIndex, bool antiAliasing, int bin)
{
    using skarn::pid::Kind;

    MorkhaalAudioProcessor p;
    p.antiAliasing = antiAliasing;
    setParameter (p, skarn::pid::oversample, (float) oversamplingIndex);
    setParameter (p, skarn::pid::ceiling, 0.0f);
    setParameter (p, skarn::pid::outputGain, -18.0f);
    setParameter (p, skarn::pid::switchId (skarn::pid::positionOf (Kind::eq, 1)), 0.0f);

    if (s.kind == Kind::distortion)
    {
        setParameter (p, skarn::pid::dist (1, "type"), (float) s.type);
        setParameter (p, skarn::pid::dist (1, "drive"), s.drive);
    }
    else if (s.kind == Kind::shaper)
    {
        setParameter (p, skarn::pid::shaper (1, "type"), (float) s.type);
        setParameter (p, skarn::pid::shaper (1, "amount"), s.drive);
    }
    else
    {
        setParameter (p, skarn::pid::clip (1, "drive"), s.drive);
    }
    p.setChainOrder (juce::String (skarn::pid::positionOf (s.kind, 1)));

    p.prepareToPlay (sampleRate, blockSize);

    // Half a second to settle the DC blocker, the glides and the filters.
    const int warmUp = 24576;
    const int total = warmUp + fftSize;
    std::vector<float> out ((size_t) fftSize * 2, 0.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const double w = juce::MathConstants<double>::twoPi * bin / fftSize;

    for (int start = 0; start < total; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = (float) (0.5 * std::sin (w * (double) ((start + i) % fftSize)));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        p.processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
            if (start + i >= warmUp)
                out[(size_t) (start + i - warmUp)] = buffer.getSample (0, i);
    }

    juce::dsp::FFT fft (fftOrder);
    fft.performFrequencyOnlyForwardTransform (out.data(), true);
    out.resize ((size_t) fftSize / 2 + 1);
    return out;
}

inline double toDb (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1.0e-12)); }

/** The worst non-harmonic product, in dB relative to the fundamental, for a
    sine at about 7 kHz; relative to the strongest harmonic where that is not
    the fundamental (a full-wave rectifier has none). DC and the bins next to
    it (what is left of the DC blocker's settling) are not products of the
    sine. NaN when the stage leaves the sine silent. */
inline double worstAliasDb (const Scenario& s, int oversamplingIndex, bool antiAliasing)
{
    const int bin = binFor (7000.0);
    const auto spectrum = render (s, oversamplingIndex, antiAliasing, bin);

    double worst = 0.0, strongest = 0.0;
    for (int k = 4; k < (int) spectrum.size(); ++k)
    {
        if (k % bin != 0)
            worst = std::max (worst, (double) spectrum[(size_t) k]);
        else
            strongest = std::max (strongest, (double) spectrum[(size_t) k]);
    }
    if (strongest < 1.0e-6 * fftSize)
        return std::numeric_limits<double>::quiet_NaN();
    return toDb (worst / strongest);
}

/** The harmonics of a 100 Hz sine below 10 kHz, in dB relative to the
    strongest of them, for comparing the setting off and on. */
inline std::vector<double> harmonicsDb (const Scenario& s, int oversamplingIndex, bool antiAliasing)
{
    const int bin = binFor (100.0);
    const auto spectrum = render (s, oversamplingIndex, antiAliasing, bin);

    // Relative to the strongest of them: the fundamental, but for Rectify.
    double strongest = 0.0;
    for (int k = bin; binFrequency (k) < 10000.0; k += bin)
        strongest = std::max (strongest, (double) spectrum[(size_t) k]);

    std::vector<double> levels;
    for (int k = bin; binFrequency (k) < 10000.0; k += bin)
        levels.push_back (toDb (spectrum[(size_t) k] / strongest));
    return levels;
}

/** The largest change of a harmonic between two sets, among harmonics within
    80 dB of the strongest in the first (quieter ones are below hearing next
    to it and their dB swing is all rounding). */
inline double largestHarmonicChangeDb (const std::vector<double>& off, const std::vector<double>& on)
{
    double largest = 0.0;
    for (size_t i = 0; i < off.size() && i < on.size(); ++i)
        if (off[i] > -80.0)
            largest = std::max (largest, std::abs (on[i] - off[i]));
    return largest;
}
} // namespace morkhaal::alias

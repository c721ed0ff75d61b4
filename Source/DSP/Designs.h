#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

// Small designs more than one stage uses. Each is written with exactly the
// arithmetic its callers had, so moving a caller here changes no bit of audio.
namespace skarn::dsp
{
/** Pole of the one-pole DC blocker at 8 Hz: exp (-2 pi 8 / rate). */
inline float dcBlockerPole (double rate) noexcept
{
    return (float) std::exp (-16.0 * juce::MathConstants<double>::pi / rate);
}

/** Linear gain of a level in dB, in single precision. Not juce::Decibels:
    that multiplies by 0.05, which rounds differently from dividing by 20 and
    would move the output of every saved session by a bit here and there. */
inline float gainFromDecibels (float db) noexcept
{
    return std::pow (10.0f, db / 20.0f);
}

/** The grid every response curve and the analyser's spectrum share, so the
    display lays them over one another point for point: this many points,
    spaced evenly on a log scale over this span. */
inline constexpr int curvePoints = 160;
inline constexpr double curveLowestHz = 20.0;
inline constexpr double curveHighestHz = 20000.0;

/** Frequency of point `index` of a response curve of `numPoints` points,
    spaced evenly on a log scale over the grid's span, each at its cell's centre. */
inline double curveFrequency (int index, int numPoints) noexcept
{
    return curveLowestHz * std::pow (curveHighestHz / curveLowestHz, (index + 0.5) / numPoints);
}

/** A response magnitude in dB as the curves draw it: floored at -60 dB, and
    zero, negative or NaN magnitudes read as the floor. */
inline float toCurveDb (double magnitude) noexcept
{
    if (! (magnitude > 0.0))
        return -60.0f;
    return (float) std::max (20.0 * std::log10 (magnitude), -60.0);
}
} // namespace skarn::dsp

#pragma once

#include "DSP/Biquad.h"
#include "DSP/Designs.h"
#include "DSP/EqSettings.h"

#include <array>

namespace skarn::dsp
{
/** The coefficients one set of EQ settings produces at one rate. The audio
    thread designs from the settings it applies; the display designs again
    from a published copy of the same settings, so the curve is computed by
    the same code as the filters that run. */
struct EqDesign
{
    static constexpr int maxCutSections = 4;

    std::array<BiquadCoeffs, maxCutSections> hpCoeffs {};
    std::array<BiquadCoeffs, maxCutSections> lpCoeffs {};
    std::array<BiquadCoeffs, EqSettings::numBands> bandCoeffs {};
    int hpSections = 0; // 0, 1, 2 or 4 sections run
    int lpSections = 0;
    bool hpOnePole = false; // the 6 dB/oct slope runs a one-pole instead
    bool lpOnePole = false;
    double hpPole = 0.0; // one-pole feedback p = exp(-2 pi f / rate)
    double lpPole = 0.0;
    float outGain = 1.0f;
};

namespace eq
{
    /** The frequency a filter is designed at: at least 1 Hz, at most 0.49 of
        the rate so that no design lands on or past Nyquist. */
    double designFrequency (double freqHz, double sampleRate) noexcept;

    /** Q of section k of an n-section Butterworth cascade (2n poles). */
    double butterworthQ (int numSections, int k) noexcept;

    /** 12 dB/oct cookbook sections. */
    BiquadCoeffs highPass (double freqHz, double q, double sampleRate) noexcept;
    BiquadCoeffs lowPass (double freqHz, double q, double sampleRate) noexcept;

    BiquadCoeffs band (const EqBandSettings& band, double sampleRate) noexcept;

    /** Feedback of the one-pole RC low-pass y = (1 - p) x + p y[n-1]. */
    double onePole (double freqHz, double sampleRate) noexcept;

    /** How many of the four cut sections a slope choice runs; 0 for the
        6 dB/oct one-pole. */
    int sectionsForSlope (int slope) noexcept;

    EqDesign design (const EqSettings& settings, double sampleRate) noexcept;

    /** Linear magnitude of the whole stage at one frequency, as it runs. */
    double magnitude (const EqSettings& settings, const EqDesign& d, double freqHz, double sampleRate) noexcept;
} // namespace eq
} // namespace skarn::dsp

#include "DSP/ParametricEQ.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace skarn::dsp
{
ParametricEQ::ParametricEQ()
{
    channels.resize (2);
    markStale();
}

EqSettings ParametricEQ::staleSettings() noexcept
{
    // No real setting has a high-pass at -1 Hz, so the next update always
    // designs; the separate flag makes sure of it even for a caller that
    // passes exactly these values.
    EqSettings s;
    s.hpFreq = -1.0f;
    return s;
}

void ParametricEQ::markStale() noexcept
{
    applied = staleSettings();
    stale = true;
}

void ParametricEQ::prepare (double newSampleRate, int numChannels)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    channels.assign ((size_t) std::max (0, numChannels), Channel {});
    design = EqDesign {};
    markStale();
}

void ParametricEQ::reset() noexcept
{
    clearStates();
}

void ParametricEQ::clearStates() noexcept
{
    for (auto& ch : channels)
    {
        for (auto& s : ch.sections)
            s.z1 = s.z2 = 0.0;
        ch.highPass.state = 0.0;
        ch.lowPass.state = 0.0;
    }
}

void ParametricEQ::setProcessingRate (double rate) noexcept
{
    if (! (rate > 0.0 && std::isfinite (rate)) || std::equal_to<double>() (rate, sampleRate))
        return;

    sampleRate = rate;
    const auto settings = applied;
    markStale();
    clearStates();
    update (settings);
}

void ParametricEQ::update (const EqSettings& settings) noexcept
{
    if (! stale && settings == applied)
        return;

    applied = settings;
    stale = false;
    design = eq::design (settings, sampleRate);

    for (auto& ch : channels)
    {
        for (int k = 0; k < design.hpSections; ++k)
            ch.sections[(size_t) k].coeffs = design.hpCoeffs[(size_t) k];
        for (int k = 0; k < design.lpSections; ++k)
            ch.sections[(size_t) (firstLowPassSection + k)].coeffs = design.lpCoeffs[(size_t) k];
        for (size_t b = 0; b < design.bandCoeffs.size(); ++b)
            ch.sections[firstBandSection + b].coeffs = design.bandCoeffs[b];

        if (design.hpOnePole)
            ch.highPass = { 1, design.hpPole, ch.highPass.state };
        if (design.lpOnePole)
            ch.lowPass = { 0, design.lpPole, ch.lowPass.state };
    }

    display.write ({ applied, sampleRate, true });
}

BiquadCoeffs ParametricEQ::coeffsForBand (const EqBandSettings& band) const noexcept
{
    return eq::band (band, sampleRate);
}

std::array<float, ParametricEQ::curvePoints> ParametricEQ::readResponseCurve() const noexcept
{
    std::array<float, curvePoints> curve {};
    const auto record = display.read();
    if (! record.designed || ! record.applied.on)
        return curve;

    const auto d = eq::design (record.applied, record.sampleRate);
    for (int i = 0; i < curvePoints; ++i)
        curve[(size_t) i] = toCurveDb (eq::magnitude (record.applied, d, curveFrequency (i), record.sampleRate));
    return curve;
}
} // namespace skarn::dsp

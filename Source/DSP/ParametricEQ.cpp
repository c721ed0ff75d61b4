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
    applied = target = staleSettings();
    stale = true;
    glide.primeNext();
}

void ParametricEQ::prepare (double newSampleRate, int numChannels)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    channels.assign ((size_t) std::max (0, numChannels), Channel {});
    design = EqDesign {};
    glide.setLength (rampLengthAt (sampleRate));
    glideStep = redesignStep (rampLengthAt (sampleRate));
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
    const auto settings = target;
    glide.setLength (rampLengthAt (sampleRate));
    glideStep = redesignStep (rampLengthAt (sampleRate));
    markStale();
    clearStates();
    update (settings);
    // The emptied filters take the next settings given at once as well.
    glide.primeNext();
}

ParametricEQ::GlideValues ParametricEQ::glidedValues (const EqSettings& s) noexcept
{
    GlideValues v {};
    v[glideHpFreq] = std::log2 (s.hpFreq);
    v[glideLpFreq] = std::log2 (s.lpFreq);
    v[glideRes] = s.res;
    v[glideOut] = s.outDb;
    for (size_t b = 0; b < s.bands.size(); ++b)
    {
        const auto at = firstBandGlide + glidedPerBand * b;
        v[at] = std::log2 (s.bands[b].freq);
        v[at + 1] = s.bands[b].gainDb;
        v[at + 2] = std::log2 (s.bands[b].q);
    }
    return v;
}

EqSettings ParametricEQ::settingsAfter (int samples) const noexcept
{
    // The end of the glide is the target itself, not its round trip through
    // log2 and exp2: a finished glide runs exactly the design a jump would.
    if (samples >= glide.getRemaining())
        return target;

    auto s = target;
    s.hpFreq = std::exp2 (glide.valueAfter (glideHpFreq, samples));
    s.lpFreq = std::exp2 (glide.valueAfter (glideLpFreq, samples));
    s.res = glide.valueAfter (glideRes, samples);
    s.outDb = glide.valueAfter (glideOut, samples);
    for (size_t b = 0; b < s.bands.size(); ++b)
    {
        const auto at = firstBandGlide + glidedPerBand * b;
        s.bands[b].freq = std::exp2 (glide.valueAfter (at, samples));
        s.bands[b].gainDb = glide.valueAfter (at + 1, samples);
        s.bands[b].q = std::exp2 (glide.valueAfter (at + 2, samples));
    }
    return s;
}

void ParametricEQ::update (const EqSettings& settings) noexcept
{
    if (! stale && settings == target)
        return;

    // A glide from or to a value that is not a number (or the log of a
    // frequency of 0) would only pass through meaningless designs.
    const auto values = glidedValues (settings);
    const auto finite = [] (const GlideValues& v)
    { return std::all_of (v.begin(), v.end(), [] (float x) { return std::isfinite (x); }); };
    if (stale || ! finite (values) || ! finite (glide.getTargets()))
        glide.primeNext();

    target = settings;
    stale = false;
    glide.setTargets (values);

    // The display shows where the controls are, not the way there.
    display.write ({ target, sampleRate, true });

    // Switches, types and slopes take effect at once, on the way as well.
    apply (settingsAfter (0));
}

void ParametricEQ::apply (const EqSettings& settings) noexcept
{
    applied = settings;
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

/*
 * Looks up every raw parameter of one EQ instance by identifier and turns their current values
 * into an EqSettings. bind() must run before read(): it clears the struct, then stores a handle
 * for the master switch, both cuts, each band and the resonance and output. read() then maps each
 * handle to one settings field.
 */
#include "DSP/EqParameters.h"

#include "Parameters/Params.h"

namespace skarn::dsp
{
namespace
{
// Choices are rounded, not clamped: the EQ absorbs slopes and band types out
// of range itself. The limit only keeps a wild value clear of undefined
// float-to-int conversion.
int readRounded (const BoundParameter& p) noexcept
{
    // The value is limited to ±1000 and then rounded, so 2.6 reads as slope 3 and a huge value
    // reads as 1000.
    return juce::roundToInt (juce::jlimit (-1000.0f, 1000.0f, readParameter (p)));
}
} // namespace

void EqParameters::bind (const ParameterLookup& lookup, int instance)
{
    *this = {};

    auto stage = [&] (const char* suffix) { return lookup (pid::eq (instance, suffix)); };

    // The on/off switch comes from the shared switch identifier at this EQ's position, not from an
    // EQ-suffixed name.
    on = lookup (pid::switchId (pid::positionOf (pid::Kind::eq, instance)));
    hpOn = stage ("hp_on");
    hpFreq = stage ("hp_freq");
    hpSlope = stage ("hp_slope");
    lpOn = stage ("lp_on");
    lpFreq = stage ("lp_freq");
    lpSlope = stage ("lp_slope");

    for (int b = 0; b < EqSettings::numBands; ++b)
    {
        // Band identifiers count from 1, so loop index 0 looks up band 1.
        auto band = [&] (const char* suffix) { return lookup (pid::eqBand (instance, b + 1, suffix)); };
        auto& slot = bands[(size_t) b];
        // The brace order must match Band's fields: on, type, freq, gain, q.
        slot = { band ("on"), band ("type"), band ("freq"), band ("gain"), band ("q") };
    }

    res = stage ("res");
    out = stage ("out");
}

EqSettings EqParameters::read() const noexcept
{
    EqSettings s;
    s.on = readSwitch (on);
    s.hpOn = readSwitch (hpOn);
    s.hpFreq = readParameter (hpFreq);
    s.hpSlope = readRounded (hpSlope);
    s.lpOn = readSwitch (lpOn);
    s.lpFreq = readParameter (lpFreq);
    s.lpSlope = readRounded (lpSlope);

    for (size_t b = 0; b < bands.size(); ++b)
    {
        const auto& p = bands[b];
        auto& band = s.bands[b];
        band.on = readSwitch (p.on);
        band.type = readRounded (p.type);
        band.freq = readParameter (p.freq);
        band.gainDb = readParameter (p.gain);
        band.q = readParameter (p.q);
    }

    s.res = readPercent (res);
    s.outDb = readParameter (out);
    return s;
}
} // namespace skarn::dsp

#include "DSP/EqParameters.h"

#include "Parameters/Params.h"

namespace skarn::dsp
{
namespace
{
// Choices are rounded, not clamped: the EQ absorbs slopes and band types out
// of range itself. The limit only keeps a wild value clear of undefined
// float-to-int conversion.
int readRounded (const std::atomic<float>* p, int fallback) noexcept
{
    return juce::roundToInt (juce::jlimit (-1000.0f, 1000.0f, readParameter (p, (float) fallback)));
}
} // namespace

void EqParameters::bind (const ParameterLookup& lookup, int instance)
{
    *this = {};
    if (! lookup)
        return;

    auto stage = [&] (const char* suffix) { return lookup (pid::eq (instance, suffix)); };

    on = lookup (pid::switchId (pid::positionOf (pid::Kind::eq, instance)));
    hpOn = stage ("hp_on");
    hpFreq = stage ("hp_freq");
    hpSlope = stage ("hp_slope");
    lpOn = stage ("lp_on");
    lpFreq = stage ("lp_freq");
    lpSlope = stage ("lp_slope");

    for (int b = 0; b < EqSettings::numBands; ++b)
    {
        auto band = [&] (const char* suffix) { return lookup (pid::eqBand (instance, b + 1, suffix)); };
        auto& slot = bands[(size_t) b];
        slot = { band ("on"), band ("type"), band ("freq"), band ("gain"), band ("q") };
    }

    res = stage ("res");
    out = stage ("out");
}

EqSettings EqParameters::read() const noexcept
{
    EqSettings s;
    s.on = readSwitch (on, true);
    s.hpOn = readSwitch (hpOn, true);
    s.hpFreq = readParameter (hpFreq, 30.0f);
    s.hpSlope = readRounded (hpSlope, 2);
    s.lpOn = readSwitch (lpOn, false);
    s.lpFreq = readParameter (lpFreq, 18000.0f);
    s.lpSlope = readRounded (lpSlope, 1);

    for (size_t b = 0; b < bands.size(); ++b)
    {
        const auto& p = bands[b];
        auto& band = s.bands[b];
        band.on = readSwitch (p.on, true);
        band.type = readRounded (p.type, 0);
        band.freq = readParameter (p.freq, 1000.0f);
        band.gainDb = readParameter (p.gain, 0.0f);
        band.q = readParameter (p.q, 1.0f);
    }

    s.res = readPercent (res, 0.0f);
    s.outDb = readParameter (out, 0.0f);
    return s;
}
} // namespace skarn::dsp

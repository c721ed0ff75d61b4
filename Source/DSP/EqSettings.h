#pragma once

#include <array>
#include <functional>

namespace skarn::dsp
{
/** One parametric band. Band types: 0 Bell, 1 Low Shelf, 2 High Shelf,
    3 Notch, 4 Band Pass; any other value is designed as a bell. */
struct EqBandSettings
{
    bool on = true;
    int type = 0;
    float freq = 1000.0f; // Hz
    float gainDb = 0.0f;
    float q = 1.0f;
};

/** Everything one EQ stage runs from. Slopes: 0..3 = 6, 12, 24, 48 dB/oct. */
struct EqSettings
{
    static constexpr int numBands = 6;

    bool on = true;
    bool hpOn = true;
    float hpFreq = 30.0f; // Hz
    int hpSlope = 2;
    bool lpOn = false;
    float lpFreq = 18000.0f; // Hz
    int lpSlope = 1;
    std::array<EqBandSettings, numBands> bands {};
    float res = 0.0f;   // 0..1, sharpens the last section of both cuts
    float outDb = 0.0f;
};

/** Floats compare by value, so a NaN never matches and always redesigns. */
inline bool operator== (const EqBandSettings& a, const EqBandSettings& b) noexcept
{
    const std::equal_to<float> same;
    return a.on == b.on && a.type == b.type && same (a.freq, b.freq) && same (a.gainDb, b.gainDb) && same (a.q, b.q);
}

inline bool operator!= (const EqBandSettings& a, const EqBandSettings& b) noexcept { return ! (a == b); }

inline bool operator== (const EqSettings& a, const EqSettings& b) noexcept
{
    const std::equal_to<float> same;
    return a.on == b.on && a.hpOn == b.hpOn && same (a.hpFreq, b.hpFreq) && a.hpSlope == b.hpSlope
        && a.lpOn == b.lpOn && same (a.lpFreq, b.lpFreq) && a.lpSlope == b.lpSlope
        && a.bands == b.bands && same (a.res, b.res) && same (a.outDb, b.outDb);
}

inline bool operator!= (const EqSettings& a, const EqSettings& b) noexcept { return ! (a == b); }
} // namespace skarn::dsp

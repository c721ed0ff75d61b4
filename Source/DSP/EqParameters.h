#pragma once

#include "DSP/EqSettings.h"
#include "Parameters/ParameterReader.h"

#include <array>
#include <atomic>

namespace skarn::dsp
{
/** The raw values one EQ instance reads its settings from, resolved once by
    identifier. A missing parameter or a non-finite value reads as the
    built-in fallback, so a damaged session still gives a sane EQ. */
struct EqParameters
{
    struct Band
    {
        BoundParameter on;
        BoundParameter type;
        BoundParameter freq;
        BoundParameter gain;
        BoundParameter q;
    };

    BoundParameter on;
    BoundParameter hpOn;
    BoundParameter hpFreq;
    BoundParameter hpSlope;
    BoundParameter lpOn;
    BoundParameter lpFreq;
    BoundParameter lpSlope;
    std::array<Band, EqSettings::numBands> bands {};
    BoundParameter res;
    BoundParameter out;

    /** instance is 1..8 (EQ 1 to EQ 8). */
    void bind (const ParameterLookup& lookup, int instance);

    EqSettings read() const noexcept;
};
} // namespace skarn::dsp

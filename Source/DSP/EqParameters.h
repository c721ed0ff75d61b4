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
        std::atomic<float>* on = nullptr;
        std::atomic<float>* type = nullptr;
        std::atomic<float>* freq = nullptr;
        std::atomic<float>* gain = nullptr;
        std::atomic<float>* q = nullptr;
    };

    std::atomic<float>* on = nullptr;
    std::atomic<float>* hpOn = nullptr;
    std::atomic<float>* hpFreq = nullptr;
    std::atomic<float>* hpSlope = nullptr;
    std::atomic<float>* lpOn = nullptr;
    std::atomic<float>* lpFreq = nullptr;
    std::atomic<float>* lpSlope = nullptr;
    std::array<Band, EqSettings::numBands> bands {};
    std::atomic<float>* res = nullptr;
    std::atomic<float>* out = nullptr;

    /** instance is 1..8 (EQ 1 to EQ 8). */
    void bind (const ParameterLookup& lookup, int instance);

    EqSettings read() const noexcept;
};
} // namespace skarn::dsp

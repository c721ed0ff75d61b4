/*
 * Maps a run-time type number onto the compile-time shaping kernels and their first
 * antiderivatives, for callers that pick the type while running. Each switch sends out-of-range
 * numbers through shaperTypeOrDefault, so they land on the sine fold like the default case. The
 * amount-and-harmonics overloads rebuild the per-block coefficients on every call.
 */
#include "DSP/WaveShapes.h"
#include "DSP/ShaperIntegrals.h"

namespace skarn::dsp::shape
{
float reshape (int type, float x, const ReshapeCoeffs& r) noexcept
{
    switch (shaperTypeOrDefault (type))
    {
        case chebyshevShape: return reshapeAs<chebyshevShape> (x, r);
        case waveFold:       return reshapeAs<waveFold> (x, r);
        case wrap:           return reshapeAs<wrap> (x, r);
        case quantize:       return reshapeAs<quantize> (x, r);
        case asymmetric:     return reshapeAs<asymmetric> (x, r);
        case screech:        return reshapeAs<screech> (x, r);
        case sineFold:
        default:             return reshapeAs<sineFold> (x, r);
    }
}

float reshape (int type, float x, float amount, float harmonics) noexcept
{
    // Builds the coefficients for this one sample, so shaping many samples with fixed amount and
    // harmonics costs less through the ReshapeCoeffs overload.
    return reshape (type, x, makeReshapeCoeffs (amount, harmonics));
}

double reshapeIntegral (int type, double x, float amount, float harmonics) noexcept
{
    // The integral coefficients are derived from the plain ones, so both describe the same curve.
    const auto k = makeReshapeIntegralCoeffs (makeReshapeCoeffs (amount, harmonics));

    switch (shaperTypeOrDefault (type))
    {
        case chebyshevShape: return reshapeIntegral<chebyshevShape> (x, k);
        case waveFold:       return reshapeIntegral<waveFold> (x, k);
        case wrap:           return reshapeIntegral<wrap> (x, k);
        case quantize:       return reshapeIntegral<quantize> (x, k);
        case asymmetric:     return reshapeIntegral<asymmetric> (x, k);
        case screech:        return reshapeIntegral<screech> (x, k);
        case sineFold:
        default:             return reshapeIntegral<sineFold> (x, k);
    }
}
} // namespace skarn::dsp::shape

#include "DSP/WaveShapes.h"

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
    return reshape (type, x, makeReshapeCoeffs (amount, harmonics));
}
} // namespace skarn::dsp::shape

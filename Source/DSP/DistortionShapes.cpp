/*
 * Dispatches a run-time distortion type to the compile-time curves and their antiderivatives, and
 * derives the drive gain and level compensation from them. Both switches first pass the type
 * through distortionTypeOrDefault, so an out-of-range type lands on the soft clip case.
 */
#include "DSP/DistortionShapes.h"
#include "DSP/Designs.h"
#include "DSP/DistortionIntegrals.h"

namespace skarn::dsp::shape
{
float driveGain (float drive) noexcept
{
    // Drive 0.5 gives 17 dB, about 7.08 times.
    return gainFromDecibels (34.0f * drive);
}

float distort (int type, float x, float param) noexcept
{
    const auto levels = bitCrushLevels (param);

    switch (distortionTypeOrDefault (type))
    {
        case hardClip:  return distortAs<hardClip> (x, levels);
        case tube:      return distortAs<tube> (x, levels);
        case diode:     return distortAs<diode> (x, levels);
        case tanhCurve: return distortAs<tanhCurve> (x, levels);
        case fold:      return distortAs<fold> (x, levels);
        case sine:      return distortAs<sine> (x, levels);
        case rectify:   return distortAs<rectify> (x, levels);
        case tape:      return distortAs<tape> (x, levels);
        case bitCrush:  return distortAs<bitCrush> (x, levels);
        case softClip:
        default:        return distortAs<softClip> (x, levels);
    }
}

float levelCompensation (int type, float driveGainValue, float bias, float drive) noexcept
{
    // The output swing between the bias point and half the drive gain above it; for hard clip at
    // gain 4 and bias 0, that is clip(2) - clip(0) = 1.
    const auto swing = std::fabs (distort (type, 0.5f * driveGainValue + bias, drive) - distort (type, bias, drive));
    // Gain 4 then gives 0.5. Below 0.0001 the curve is treated as flat and left at unity.
    return swing > 0.0001f ? 0.5f / swing : 1.0f;
}

double distortionIntegral (int type, double x, float drive) noexcept
{
    // This is computed for every type, though only the bit crusher reads it.
    const auto levels = (double) bitCrushLevels (drive);

    switch (distortionTypeOrDefault (type))
    {
        case hardClip:  return distortionIntegral<hardClip> (x, levels);
        case tube:      return distortionIntegral<tube> (x, levels);
        case diode:     return distortionIntegral<diode> (x, levels);
        case tanhCurve: return distortionIntegral<tanhCurve> (x, levels);
        case fold:      return distortionIntegral<fold> (x, levels);
        case sine:      return distortionIntegral<sine> (x, levels);
        case rectify:   return distortionIntegral<rectify> (x, levels);
        case tape:      return distortionIntegral<tape> (x, levels);
        case bitCrush:  return distortionIntegral<bitCrush> (x, levels);
        case softClip:
        default:        return distortionIntegral<softClip> (x, levels);
    }
}
} // namespace skarn::dsp::shape

/*
 * Builds the display's static curves: each function takes one published display record from its
 * stage, works out the constants it needs once, then gives fillTransferCurve a lambda that maps
 * one input to one output.
 */
#include "DSP/TransferCurve.h"

#include "DSP/DistortionShapes.h"
#include "DSP/DistortionStage.h"
#include "DSP/WaveShaperStage.h"
#include "DSP/WaveShapes.h"

namespace skarn::dsp
{
void distortionTransferCurve (const DistortionStage& stage, std::vector<float>& out)
{
    // One consistent record: the curve never mixes two settings.
    const auto d = stage.displayState();
    const auto dry = 1.0f - d.mix;

    fillTransferCurve (out, [&] (float x)
    {
        return dry * x + shape::distort (d.type, d.driveGain * x + d.bias, d.drive) * d.compensation * d.mix;
    });
}

void shaperTransferCurve (const WaveShaperStage& stage, std::vector<float>& out)
{
    const auto d = stage.displayState();
    // The coefficients are rebuilt from the record's amount and harmonics, so they always match
    // the record's other fields.
    const auto coeffs = shape::makeReshapeCoeffs (d.amount, d.harmonics);
    const auto dry = 1.0f - d.mix;
    // This is the same 0.6 scaling of symmetry that the stage applies before shaping.
    const auto shift = 0.6f * d.symmetry;

    fillTransferCurve (out, [&] (float x)
    {
        return dry * x + (shape::reshape (d.type, x + shift, coeffs) - d.dcOffset) * d.mix;
    });
}

void identityTransferCurve (std::vector<float>& out)
{
    fillTransferCurve (out, [] (float x) { return x; });
}
} // namespace skarn::dsp

#pragma once

#include <cstddef>
#include <vector>

// Static transfer curves for the display: the output of a stage's memoryless
// path for 129 inputs from -1.6 to +1.6 in steps of 0.025. Filters, DC
// blockers and output gains are left out, and a switched-off stage still shows
// its curve. Every function reads the stage's published display record, so it
// may run on the message thread while the audio thread updates the stage; it
// sizes the vector, so never call it on the audio thread.
//
// The processor's curve read-back dispatches on the stage kind: distortions
// to distortionTransferCurve, wave shapers to shaperTransferCurve, clip
// stages to clipTransferCurve (DSP/ClipTransferCurve.h), everything else
// (EQ, reverb, phaser, flanger, filter, positions outside the catalogue) to
// identityTransferCurve.
namespace skarn::dsp
{
class DistortionStage;
class WaveShaperStage;

inline constexpr int transferCurvePoints = 129;

/** The curve spans -transferExtent .. +transferExtent on both axes: past
    full scale, where a drive shows what it does to hot peaks. */
inline constexpr float transferExtent = 1.6f;

/** Input of point i, in single precision as the curve is drawn. */
inline float transferCurveInput (int i) noexcept
{
    static_assert (transferCurvePoints == 129, "the step below is 1 / (points - 1)");
    return (float) i * (2.0f * transferExtent) * 0.0078125f - transferExtent;
}

/** Fills `out` with valueAt (x_i) for every point; a hook for any stage kind. */
template <typename ValueAt>
void fillTransferCurve (std::vector<float>& out, ValueAt&& valueAt)
{
    out.resize ((std::size_t) transferCurvePoints);
    for (int i = 0; i < transferCurvePoints; ++i)
        out[(std::size_t) i] = valueAt (transferCurveInput (i));
}

/** (1 - mix) x + f(driveGain x + bias) compensation mix; no tone, DC blocker or output gain. */
void distortionTransferCurve (const DistortionStage& stage, std::vector<float>& out);

/** (1 - mix) x + (reshape(x + 0.6 symmetry) - dcOffset) mix; no DC blocker or output gain. */
void shaperTransferCurve (const WaveShaperStage& stage, std::vector<float>& out);

/** y = x, for stages without a static curve. */
void identityTransferCurve (std::vector<float>& out);
} // namespace skarn::dsp

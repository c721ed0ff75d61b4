/*
 * Builds the clip stage's drawn transfer curve from one display snapshot, mixing the dry and
 * clipped signal.
 */
#include "DSP/ClipTransferCurve.h"

#include "DSP/TransferCurve.h"

namespace skarn::dsp
{
void clipTransferCurve (const ClipStage& stage, std::vector<float>& out)
{
    const auto d = stage.displayState();
    // Subtracting this makes zero input give zero output.
    const auto offset = shape::clip (d.bias);

    fillTransferCurve (out, [&] (float x)
    {
        return (1.0f - d.mix) * x
             + (shape::clip (d.inGain * x * d.driveGain + d.bias) - offset) * d.compensation * d.mix;
    });
}
} // namespace skarn::dsp

#include "DSP/ClipTransferCurve.h"

namespace skarn::dsp
{
void clipTransferCurve (const ClipStage& stage, std::vector<float>& out)
{
    constexpr int numPoints = 129;
    out.resize ((size_t) numPoints);

    const auto d = stage.displayState();
    const auto offset = shape::clip (d.bias);

    for (int i = 0; i < numPoints; ++i)
    {
        const auto x = (float) i * 3.2f * 0.0078125f - 1.6f;
        out[(size_t) i] = (1.0f - d.mix) * x
                        + (shape::clip (d.inGain * x * d.driveGain + d.bias) - offset) * d.compensation * d.mix;
    }
}
} // namespace skarn::dsp

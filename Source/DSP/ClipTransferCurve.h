#pragma once

#include "DSP/ClipStage.h"

#include <vector>

namespace skarn::dsp
{
/** The clip stage's static transfer curve: 129 outputs for inputs from -1.6
    to +1.6 in steps of 0.025. The bias offset is subtracted as a constant
    where the running stage has its DC blocker; the tone, the filters and the
    output gain are left out, and the stage switch is ignored. Any thread but
    the audio thread (it sizes the vector). */
void clipTransferCurve (const ClipStage& stage, std::vector<float>& out);
} // namespace skarn::dsp

#include "DSP/WaveShaperStageLoops.h"

// The anti-aliased functions' loops, apart from the plain ones so that only
// they are compiled without -ftrapping-math (see Source/CMakeLists.txt).
namespace skarn::dsp
{
template void WaveShaperStage::dispatch<true, 1> (float* const*, Channel*, int, const BlockConstants&) noexcept;
template void WaveShaperStage::dispatch<true, 2> (float* const*, Channel*, int, const BlockConstants&) noexcept;
} // namespace skarn::dsp

#include "DSP/DistortionStageLoops.h"

// The anti-aliased curves' loops, apart from the plain ones so that only
// they are compiled without -ftrapping-math (see Source/CMakeLists.txt).
namespace skarn::dsp
{
template void DistortionStage::processAll<false, true> (float* const*, int, int, int, bool, const BlockConstants&) noexcept;
template void DistortionStage::processAll<true, true> (float* const*, int, int, int, bool, const BlockConstants&) noexcept;
} // namespace skarn::dsp

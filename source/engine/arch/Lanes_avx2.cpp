// The engine's lane loops built for one architecture; CMake gives this file its instruction set.

// Everything built here for AVX2 must carry the architecture in its name, or the linker may let
// this file's copy stand in for the baseline one that machines without AVX2 run. xsimd's range
// reduction for sines and tangents is a plain inline function, so this file's copy gets a name of
// its own (tests/engine/arch-symbols.sh checks that nothing else is shared).
#define __kernel_rem_pio2 qs_avx2_kernel_rem_pio2
#define __ieee754_rem_pio2 qs_avx2_ieee754_rem_pio2

#include "engine/StaircaseBankOn.h"
#include "engine/ToneGeneratorOn.h"
#include "engine/VectorMathsOn.h"
#include "engine/VoiceBankOn.h"

#define QS_LANE_ARCH xsimd::avx2
#include "engine/arch/Instantiate.h"

// The engine's lane loops built for WebAssembly's 128-bit SIMD: xsimd's SSE2 code, whose intrinsics
// emscripten turns into SIMD128 instructions (CMake gives the engine -msimd128 -msse2 there).

#include "engine/StaircaseBankOn.h"
#include "engine/ToneGeneratorOn.h"
#include "engine/VectorMathsOn.h"
#include "engine/VoiceBankOn.h"

#define QS_LANE_ARCH xsimd::sse2
#include "engine/arch/Instantiate.h"

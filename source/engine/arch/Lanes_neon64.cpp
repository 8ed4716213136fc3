// The engine's lane loops built for one architecture; CMake gives this file its instruction set.

#include "engine/StaircaseBankOn.h"
#include "engine/ToneGeneratorOn.h"
#include "engine/VectorMathsOn.h"
#include "engine/VoiceBankOn.h"

#define QS_LANE_ARCH xsimd::neon64
#include "engine/arch/Instantiate.h"

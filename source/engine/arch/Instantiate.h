// Instantiates every lane loop for QS_LANE_ARCH, which the including file defines and compiles for.

#ifndef QS_LANE_ARCH
#error "define QS_LANE_ARCH before including this file"
#endif

namespace qs
{
// supported() is a compile-time constant that follows the compiler's target flags, so a build
// without them stops here.
static_assert(QS_LANE_ARCH::supported(), "this file is compiled for its architecture's instruction set");

// Explicit instantiation emits code only from bodies already visible, so the including file must
// bring in the On.h headers first.
template void VoiceBank::renderOn<QS_LANE_ARCH>(QS_LANE_ARCH, const StaircaseBank&, const Registers&, float*,
                                                int, const VectorMaths&);
// Instantiating the struct emits its non-template members too, so they need no lines of their own.
template struct VectorMathsOn<QS_LANE_ARCH>;
template void StaircaseBank::renderOn<QS_LANE_ARCH>(QS_LANE_ARCH, ToneGenerator&, int);
template void renderSquaresOn<QS_LANE_ARCH>(QS_LANE_ARCH, float*, const double*, double, float, int);
template void ToneGenerator::advancePhasesOn<QS_LANE_ARCH>(QS_LANE_ARCH, double*, const double*, int,
                                                           double (*)[ToneGenerator::numPitchClasses]);
} // namespace qs

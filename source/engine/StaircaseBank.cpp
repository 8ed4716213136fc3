#include "engine/StaircaseBank.h"

namespace qs
{
QS_WIDE_CLONES
void renderSquares(float* out, const double* phase, double divider, float dt, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = ToneGenerator::squareAt(phase[i] * divider, dt);
}
} // namespace qs

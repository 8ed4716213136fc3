#include "engine/StaircaseBank.h"

namespace qs
{
void renderSquares(float* out, const double* phase, double divider, float dt, int count)
{
    if (dt < ToneGenerator::narrowStep)
        for (int i = 0; i < count; ++i)
            out[i] = ToneGenerator::narrowSquareAt(phase[i] * divider, dt);
    else
        for (int i = 0; i < count; ++i)
            out[i] = ToneGenerator::squareAt(phase[i] * divider, dt);
}
void sumStaircase(float* out, const float* const* octaves, float weightSum, int count)
{
    if (!(weightSum > 0.0f))
    {
        for (int i = 0; i < count; ++i)
            out[i] = 0.0f;
        return;
    }
    const float* a = octaves[0];
    const float* b = octaves[1];
    const float* c = octaves[2];
    const float* d = octaves[3];
    for (int i = 0; i < count; ++i)
        out[i] = ToneGenerator::staircaseFrom(a[i], b[i], c[i], d[i], weightSum);
}
} // namespace qs

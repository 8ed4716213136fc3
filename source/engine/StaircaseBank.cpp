#include "engine/StaircaseBank.h"

namespace qs
{
void renderSquares(float* out, const double* phase, double divider, float dt, int count)
{
    lanes::run([](auto arch, auto... args) { renderSquaresOn(arch, args...); }, out, phase, divider, dt,
               count);
}

void StaircaseBank::render(ToneGenerator& generator, int count)
{
    lanes::run([this](auto arch, ToneGenerator* g, int n) { renderOn(arch, *g, n); }, &generator, count);
}
} // namespace qs

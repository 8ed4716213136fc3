#include "engine/VectorMaths.h"

namespace qs::vectorMaths
{
namespace
{
// Chains run in the lanes every machine of the platform has; this file is built for no more.
using Baseline = xsimd::batch<float, xsimd::default_arch>;
} // namespace

void tanh(const float* in, float* out, int n)
{
    lanes::run([](auto arch, auto... args) { VectorMathsOn<decltype(arch)>::tanh(arch, args...); }, in, out, n);
}

void sin(const float* in, float* out, int n)
{
    lanes::run([](auto arch, auto... args) { VectorMathsOn<decltype(arch)>::sin(arch, args...); }, in, out, n);
}

void tan(const float* in, float* out, int n)
{
    lanes::run([](auto arch, auto... args) { VectorMathsOn<decltype(arch)>::tan(arch, args...); }, in, out, n);
}

void powOf(float base, const float* exponents, float* out, int n)
{
    lanes::run([](auto arch, auto... args) { VectorMathsOn<decltype(arch)>::powOf(arch, args...); }, base, exponents, out, n);
}

void power(const float* bases, float exponent, float* out, int n)
{
    lanes::run([](auto arch, auto... args) { VectorMathsOn<decltype(arch)>::power(arch, args...); }, bases, exponent, out, n);
}

float tanh(float x)
{
    return xsimd::tanh(Baseline(x)).get(0);
}

Pair tanh(Pair x)
{
    alignas(Baseline::arch_type::alignment()) float values[Baseline::size]{};
    values[0] = x.first;
    values[1] = x.second;
    xsimd::tanh(Baseline::load_aligned(values)).store_aligned(values);
    return {values[0], values[1]};
}
} // namespace qs::vectorMaths

#include "engine/VectorMaths.h"

#include <atomic>
#include <cmath>

namespace qs::vectorMaths
{
namespace
{
std::atomic<Functions> functionsInUse{Functions::vectorLibrary};

/** f in single or double precision, as the functions in use say, or nothing for the vector library. */
template <typename F> bool mapOneByOne(const float* in, float* out, int n, F f)
{
    const Functions functions = functionsInUse.load(std::memory_order_relaxed);
    if (functions == Functions::vectorLibrary)
        return false;
    for (int i = 0; i < n; ++i)
        out[i] =
            functions == Functions::cLibrary ? f(in[i]) : static_cast<float>(f(static_cast<double>(in[i])));
    return true;
}

// Chains run in the lanes every machine of the platform has; this file is built for no more.
using Baseline = xsimd::batch<float, xsimd::default_arch>;
} // namespace

void tanh(const float* in, float* out, int n)
{
    if (mapOneByOne(in, out, n, [](auto x) { return std::tanh(x); }))
        return;
    lanes::run([](auto arch, auto... args) { VectorMathsOn<decltype(arch)>::tanh(arch, args...); }, in, out,
               n);
}

void sin(const float* in, float* out, int n)
{
    if (mapOneByOne(in, out, n, [](auto x) { return std::sin(x); }))
        return;
    lanes::run([](auto arch, auto... args) { VectorMathsOn<decltype(arch)>::sin(arch, args...); }, in, out,
               n);
}

void tan(const float* in, float* out, int n)
{
    if (mapOneByOne(in, out, n, [](auto x) { return std::tan(x); }))
        return;
    lanes::run([](auto arch, auto... args) { VectorMathsOn<decltype(arch)>::tan(arch, args...); }, in, out,
               n);
}

void powOf(float base, const float* exponents, float* out, int n)
{
    if (mapOneByOne(exponents, out, n, [base](auto x) { return std::pow(decltype(x)(base), x); }))
        return;
    lanes::run([](auto arch, auto... args) { VectorMathsOn<decltype(arch)>::powOf(arch, args...); }, base,
               exponents, out, n);
}

void power(const float* bases, float exponent, float* out, int n)
{
    if (mapOneByOne(bases, out, n, [exponent](auto x) { return std::pow(x, decltype(x)(exponent)); }))
        return;
    lanes::run([](auto arch, auto... args) { VectorMathsOn<decltype(arch)>::power(arch, args...); }, bases,
               exponent, out, n);
}

float tanh(float x)
{
    if (functionsInUse.load(std::memory_order_relaxed) != Functions::vectorLibrary)
    {
        tanh(&x, &x, 1);
        return x;
    }
    return xsimd::tanh(Baseline(x)).get(0);
}

Pair tanh(Pair x)
{
    if (functionsInUse.load(std::memory_order_relaxed) != Functions::vectorLibrary)
        return {tanh(x.first), tanh(x.second)};
    alignas(Baseline::arch_type::alignment()) float values[Baseline::size]{};
    values[0] = x.first;
    values[1] = x.second;
    xsimd::tanh(Baseline::load_aligned(values)).store_aligned(values);
    return {values[0], values[1]};
}
void use(Functions functions)
{
    functionsInUse.store(functions, std::memory_order_relaxed);
}
} // namespace qs::vectorMaths

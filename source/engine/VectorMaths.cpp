/*
 * Computes each function over an array by one of two routes: mapOneByOne() is tried first and
 * works through the C library, in float or double; when it declines, lanes::run hands the same
 * arguments to the chosen architecture's VectorMathsOn.
 */
#include "engine/VectorMaths.h"

#include <cmath>

namespace qs
{
// Returns false with out untouched for the vector library, which sends the caller on to the lanes.
// f must be generic, since it is called with a float or a double.
template <typename F> bool VectorMaths::mapOneByOne(const float* in, float* out, int n, F f) const
{
    if (functionsInUse == Functions::vectorLibrary)
        return false;
    for (int i = 0; i < n; ++i)
        out[i] = functionsInUse == Functions::cLibrary ? f(in[i])
                                                       : static_cast<float>(f(static_cast<double>(in[i])));
    return true;
}

void VectorMaths::tanh(const float* in, float* out, int n) const
{
    if (mapOneByOne(in, out, n, [](auto x) { return std::tanh(x); }))
        return;
    lanes::run(
        lanesInUse, [](auto arch, auto... args) { VectorMathsOn<decltype(arch)>::tanh(arch, args...); }, in,
        out, n);
}

void VectorMaths::sin(const float* in, float* out, int n) const
{
    if (mapOneByOne(in, out, n, [](auto x) { return std::sin(x); }))
        return;
    lanes::run(
        lanesInUse, [](auto arch, auto... args) { VectorMathsOn<decltype(arch)>::sin(arch, args...); }, in,
        out, n);
}

void VectorMaths::tan(const float* in, float* out, int n) const
{
    if (mapOneByOne(in, out, n, [](auto x) { return std::tan(x); }))
        return;
    lanes::run(
        lanesInUse, [](auto arch, auto... args) { VectorMathsOn<decltype(arch)>::tan(arch, args...); }, in,
        out, n);
}

void VectorMaths::powOf(float base, const float* exponents, float* out, int n) const
{
    // x is a float or a double here, and base takes the same type so that std::pow works in that
    // precision.
    if (mapOneByOne(exponents, out, n, [base](auto x) { return std::pow(decltype(x)(base), x); }))
        return;
    lanes::run(
        lanesInUse, [](auto arch, auto... args) { VectorMathsOn<decltype(arch)>::powOf(arch, args...); },
        base, exponents, out, n);
}

void VectorMaths::power(const float* bases, float exponent, float* out, int n) const
{
    if (mapOneByOne(bases, out, n, [exponent](auto x) { return std::pow(x, decltype(x)(exponent)); }))
        return;
    lanes::run(
        lanesInUse, [](auto arch, auto... args) { VectorMathsOn<decltype(arch)>::power(arch, args...); },
        bases, exponent, out, n);
}

float VectorMaths::tanhOneByOne(float x) const
{
    // x is this function's own copy, read and overwritten as an array of one.
    tanh(&x, &x, 1);
    return x;
}
} // namespace qs

#pragma once

#include "engine/Lanes.h"

namespace qs::vectorMaths
{
// The engine's transcendental functions on runs of independent values, in the widest lanes the
// machine has. The vector library's results are within a few units in the last place of the C
// library's (tests/engine/VectorMathsTest.cpp measures them) and the same on every architecture,
// since each lane's value depends on that lane alone. in and out may be the same array.

void tanh(const float* in, float* out, int n);
void sin(const float* in, float* out, int n);
void tan(const float* in, float* out, int n);
/** base to the power of each value. */
void powOf(float base, const float* exponents, float* out, int n);
/** Each value to the power exponent. */
void power(const float* bases, float exponent, float* out, int n);

/** Two values side by side, for chains where only two are independent (the phaser's channels). */
struct Pair
{
    float first;
    float second;
};

/** tanh of values that form a chain, one or two at a time, in the baseline lanes. */
float tanh(float x);
Pair tanh(Pair x);

/** What the functions above compute with: the vector library, or, one value at a time, the C
    library's float functions or the same functions in double precision rounded once to float
    (correctly rounded but for the rarest inputs). For the tests and benchmarks that hold the
    vector library against them. */
enum class Functions
{
    vectorLibrary,
    cLibrary,
    doublePrecision
};
void use(Functions functions);

} // namespace qs::vectorMaths

namespace qs
{
/** The functions above on the lanes of one architecture; built in that architecture's own file. */
template <typename Arch> struct VectorMathsOn
{
    static void tanh(Arch, const float* in, float* out, int n);
    static void sin(Arch, const float* in, float* out, int n);
    static void tan(Arch, const float* in, float* out, int n);
    static void powOf(Arch, float base, const float* exponents, float* out, int n);
    static void power(Arch, const float* bases, float exponent, float* out, int n);
};
} // namespace qs

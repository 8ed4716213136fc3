#pragma once

#include "engine/Lanes.h"

namespace qs
{
/** The engine's transcendental functions on runs of independent values, in the lanes of the
    architecture chosen when it was made. The vector library's results are within a few units in
    the last place of the C library's (tests/engine/VectorMathsTest.cpp measures them) and the same
    on every architecture, since each lane's value depends on that lane alone. in and out may be
    the same array. Every stage holds its own copy, chosen in its prepare. */
class VectorMaths
{
public:
    /** What the functions compute with: the vector library, or, one value at a time, the C
        library's float functions or the same functions in double precision rounded once to float
        (correctly rounded but for the rarest inputs). For the tests and benchmarks that hold the
        vector library against them. */
    enum class Functions
    {
        vectorLibrary,
        cLibrary,
        doublePrecision
    };

    /** Two values side by side, for chains where only two are independent (the phaser's channels). */
    struct Pair
    {
        float first;
        float second;
    };

    /** The vector library on the baseline lanes, without a look at the machine. */
    constexpr VectorMaths() = default;
    constexpr VectorMaths(Functions f, lanes::Architecture a) : functionsInUse(f), lanesInUse(a) {}

    /** The functions asked for, on the widest lanes the machine has, or on the widest at or below
        an xsimd version number (see lanes::Architecture::atMost). For a prepare, never the audio thread. */
    static VectorMaths chosen(Functions functions = Functions::vectorLibrary, unsigned architecture = 0)
    {
        return {functions, lanes::Architecture::atMost(architecture)};
    }

    void tanh(const float* in, float* out, int n) const;
    void sin(const float* in, float* out, int n) const;
    void tan(const float* in, float* out, int n) const;
    /** base to the power of each value. */
    void powOf(float base, const float* exponents, float* out, int n) const;
    /** Each value to the power exponent. */
    void power(const float* bases, float exponent, float* out, int n) const;

    /** tanh of values that form a chain, one or two at a time, in the baseline lanes. Inline, so
        that the loops stepping the chains keep their memories in registers across it: a call
        would spill every chain's memories around it. */
    QS_STEP_INLINE float tanh(float x) const
    {
        if (functionsInUse != Functions::vectorLibrary)
            return tanhOneByOne(x);
        return xsimd::tanh(Baseline(x)).get(0);
    }
    QS_STEP_INLINE Pair tanh(Pair x) const
    {
        if (functionsInUse != Functions::vectorLibrary)
            return {tanhOneByOne(x.first), tanhOneByOne(x.second)};
        alignas(Baseline::arch_type::alignment()) float values[Baseline::size]{};
        values[0] = x.first;
        values[1] = x.second;
        xsimd::tanh(Baseline::load_aligned(values)).store_aligned(values);
        return {values[0], values[1]};
    }

    Functions functions() const { return functionsInUse; }
    lanes::Architecture architecture() const { return lanesInUse; }

private:
    // Chains run in the lanes every machine of the platform has: no file built for wider lanes
    // steps a chain.
    using Baseline = xsimd::batch<float, xsimd::default_arch>;

    /** tanh of one value through the functions in use other than the vector library. */
    float tanhOneByOne(float x) const;
    /** f in single or double precision, as the functions say, or nothing for the vector library. */
    template <typename F> bool mapOneByOne(const float* in, float* out, int n, F f) const;

    Functions functionsInUse = Functions::vectorLibrary;
    lanes::Architecture lanesInUse;
};

/** The functions of VectorMaths on the lanes of one architecture; built in that architecture's own file. */
template <typename Arch> struct VectorMathsOn
{
    static void tanh(Arch, const float* in, float* out, int n);
    static void sin(Arch, const float* in, float* out, int n);
    static void tan(Arch, const float* in, float* out, int n);
    static void powOf(Arch, float base, const float* exponents, float* out, int n);
    static void power(Arch, const float* bases, float exponent, float* out, int n);
};
} // namespace qs

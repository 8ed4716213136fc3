#pragma once

// WebAssembly has no such mode (its floats keep denormals), though emscripten defines __SSE__.
#if (defined(__SSE__) && !defined(__wasm__)) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>
#define QS_DENORMALS_SSE 1
#endif

#include <cmath>
#include <cstdint>
#include <limits>

namespace qs
{
/** Whether ScopedFlushDenormals flushes on this machine. Where it cannot (WebAssembly), a decayed
    memory runs on through the denormals and settles into the held values of Rest.h only where
    clearDenormal() clears it. */
#if defined(QS_DENORMALS_SSE) || defined(__aarch64__)
inline constexpr bool flushesDenormals = true;
#else
inline constexpr bool flushesDenormals = false;
#endif

/** Clears a stage's memory that holds a denormal, at the end of a block, where the machine cannot
    flush them: a decayed stage then comes to rest, as it does where they are flushed, instead of
    running on through the denormals, slowly, for as long as the page is open. Only for stages whose
    memories can only decay: the ladder's remains are what a raised resonance grows into a
    self-oscillation, so it keeps them. Where denormals are flushed a memory never holds one, and
    this is nothing. */
inline void clearDenormal(float& memory)
{
    if constexpr (!flushesDenormals)
        if (std::abs(memory) < std::numeric_limits<float>::min())
            memory = 0.0f;
}

/** Flushes denormal results and inputs to zero while it lives, as audio hosts expect: a memory
    decaying through the denormal range would otherwise cost many times a normal sample, and it
    reaches exact zero, where the silent paths take over. */
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals()
    {
#if defined(QS_DENORMALS_SSE)
        constexpr unsigned flushToZero = 0x8000;
        constexpr unsigned denormalsAreZero = 0x0040;
        saved = _mm_getcsr();
        _mm_setcsr(static_cast<unsigned>(saved) | flushToZero | denormalsAreZero);
#elif defined(__aarch64__)
        constexpr std::uint64_t flushToZero = std::uint64_t{1} << 24;
        asm volatile("mrs %0, fpcr" : "=r"(saved));
        asm volatile("msr fpcr, %0" : : "r"(saved | flushToZero));
#endif
    }

    ~ScopedFlushDenormals()
    {
#if defined(QS_DENORMALS_SSE)
        _mm_setcsr(static_cast<unsigned>(saved));
#elif defined(__aarch64__)
        asm volatile("msr fpcr, %0" : : "r"(saved));
#endif
    }

    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    [[maybe_unused]] std::uint64_t saved = 0;
};
} // namespace qs

#pragma once
// The processor's hint for a thread that polls a value another core is about to change: it
// frees the core's shared resources for its sibling and keeps the poll from flooding the memory
// order machinery. On a processor without one it does nothing.

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#endif

namespace vx::sys {

inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
    _mm_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

} // namespace vx::sys

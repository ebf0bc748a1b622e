#pragma once
// The factories of the render modes, by render kind: 0 raw, 1 run-length, 2 raw or run-length
// by cost, 3 mixed, 4 and 5 difference coding. A null cache builds a mode without pixel cache.

#include "core/legacy/render/RenderMode.h"

#include <cstdint>
#include <memory>

namespace vx::nazo {

// Kinds 0 to 2; any other kind throws std::runtime_error
// "Invalid render mode in CreateRawRlRenderMode".
template <class T>
std::unique_ptr<RenderMode<T>> CreateRawRlRenderMode(std::int32_t kind, std::int32_t flags,
                                                     std::uint8_t* cache);

// The mixed mode (kind and flags are not read).
template <class T>
std::unique_ptr<RenderMode<T>> createRlxRenderMode(std::int32_t kind, std::int32_t flags,
                                                   std::uint8_t* cache);

// Kinds 4 and 5; flags bits 0-3 padding bits, 0x10 the Dunmo board's forms, 0x40 the sync-word
// form. Any other kind throws sys::ErrorCodeException 6.
template <class T>
std::unique_ptr<RenderMode<T>> createDiffRenderMode(std::int32_t kind, std::int32_t flags,
                                                    std::uint8_t* cache);

// The two-plane adaptive mode for kinds 4 and 5 with a cache (quality 255 minus flags bits
// 8-15), else a pair of difference modes; other kinds throw sys::ErrorCodeException 6.
std::unique_ptr<RenderMode168> createAdaptiveRenderMode(std::int32_t kind, std::int32_t flags,
                                                        std::uint8_t* cache);

} // namespace vx::nazo

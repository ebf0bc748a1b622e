/*
 * Builds the render modes that work without difference coding, for 8-bit and 16-bit samples. A
 * non-null cache selects the form that sends only changed samples and updates the cache as it
 * goes, so the cache must match device memory beforehand. The caller owns the returned mode, but
 * the cache stays a plain pointer.
 */
#include "core/legacy/render/RawRlRenderers.h"
#include "core/legacy/render/RenderModeFactories.h"

#include <stdexcept>

namespace vx::nazo {

template <class T>
std::unique_ptr<RenderMode<T>> CreateRawRlRenderMode(std::int32_t kind, std::int32_t,
                                                     std::uint8_t* cache) {
    if (cache != nullptr) {
        switch (kind) {
        case 0:
            return std::make_unique<RAWCacheRenderMode<T>>(cache);
        case 1:
            return std::make_unique<RLCacheRenderMode<T>>(cache);
        case 2:
            return std::make_unique<RAWRLCacheRenderMode<T>>(cache);
        default:
            break;
        }
    } else {
        switch (kind) {
        case 0:
            return std::make_unique<RAWRenderMode<T>>();
        case 1:
            return std::make_unique<RLRenderMode<T>>();
        case 2:
            // RAWRLRenderer could take longer spans, but SplitSpan hands it at most 256 samples,
            // so its cost comparison starts afresh in each block: 600 samples arrive as 256, 256
            // and 88.
            return std::make_unique<RAWRLRenderMode<T>>();
        default:
            break;
        }
    }
    // Reached from both switches for a kind outside 0 to 2.
    throw std::runtime_error("Invalid render mode in CreateRawRlRenderMode");
}

// Kind and flags are ignored; only the cache decides.
template <class T>
std::unique_ptr<RenderMode<T>> createRlxRenderMode(std::int32_t, std::int32_t,
                                                   std::uint8_t* cache) {
    if (cache != nullptr)
        return std::make_unique<RLXCacheRenderMode<T>>(cache);
    return std::make_unique<RLXRenderMode<T>>();
}

template std::unique_ptr<RenderMode<std::uint8_t>>
CreateRawRlRenderMode<std::uint8_t>(std::int32_t, std::int32_t, std::uint8_t*);
template std::unique_ptr<RenderMode<std::uint16_t>>
CreateRawRlRenderMode<std::uint16_t>(std::int32_t, std::int32_t, std::uint8_t*);
template std::unique_ptr<RenderMode<std::uint8_t>>
createRlxRenderMode<std::uint8_t>(std::int32_t, std::int32_t, std::uint8_t*);
template std::unique_ptr<RenderMode<std::uint16_t>>
createRlxRenderMode<std::uint16_t>(std::int32_t, std::int32_t, std::uint8_t*);

} // namespace vx::nazo

/*
 * Chooses the difference-coding render mode from the flag bits and from whether a pixel cache is
 * given; the caller owns the result. Kinds 4 and 5 give the same mode, and other kinds throw.
 */
#include "core/legacy/render/DiffRenderers.h"
#include "core/legacy/render/RenderModeFactories.h"
#include "core/sys/errors/Exceptions.h"

namespace vx::nazo {

template <class T>
std::unique_ptr<RenderMode<T>> createDiffRenderMode(std::int32_t kind, std::int32_t flags,
                                                    std::uint8_t* cache) {
    if (kind != 4 && kind != 5)
        throw sys::ErrorCodeException(6);
    // Flags 0x53 mean 3 padding bits, the Dunmo form and sync; without 0x10 the other bits have no
    // effect.
    const auto padBits = static_cast<std::uint8_t>(flags & 0xF);
    const bool dunmo = (flags & 0x10) != 0;
    const bool sync = (flags & 0x40) != 0;
    if (!dunmo) {
        // The adaptive form copies rows within the cache, so it needs one.
        if (cache != nullptr)
            return std::make_unique<DiffCacheModeAdaptive<T>>(cache);
        return std::make_unique<DiffMode<T>>();
    }
    if (cache != nullptr) {
        if (sync)
            return std::make_unique<DiffCacheModeDunmo<T, 1, 1>>(cache, padBits);
        return std::make_unique<DiffCacheModeDunmo<T, 1, 0>>(cache, padBits);
    }
    // No SplitSpan here: drawDunmoSpan cuts long spans itself.
    if (sync)
        return std::make_unique<DiffModeDunmo<T, 1, 1>>(nullptr, padBits);
    return std::make_unique<DiffModeDunmo<T, 1, 0>>(nullptr, padBits);
}

template std::unique_ptr<RenderMode<std::uint8_t>>
createDiffRenderMode<std::uint8_t>(std::int32_t, std::int32_t, std::uint8_t*);
template std::unique_ptr<RenderMode<std::uint16_t>>
createDiffRenderMode<std::uint16_t>(std::int32_t, std::int32_t, std::uint8_t*);

} // namespace vx::nazo

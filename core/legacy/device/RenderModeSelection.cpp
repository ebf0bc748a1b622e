/*
 * Maps a chip's capability fields to a starting kind with flags, and a kind with flags to render
 * mode objects. The 8-bit and 16-bit modes share one template; the two-plane mode is either a pair
 * of those or a single adaptive mode.
 */
#include "core/legacy/device/RenderModeSelection.h"

#include "core/legacy/render/RenderModeFactories.h"
#include "core/legacy/render/StdRenderMode168.h"
#include "core/sys/errors/Exceptions.h"

namespace vx::nazo {

namespace {

template <class T>
std::unique_ptr<RenderMode<T>> makeSinglePlaneMode(std::int32_t kind, std::int32_t flags,
                                                   std::uint8_t* shadow) {
    switch (kind) {
    case 0:
    case 1:
    case 2:
        // Kinds 0 to 3 get zero instead of the caller's flags; only the difference kinds use them.
        return CreateRawRlRenderMode<T>(kind, 0, shadow);
    case 3:
        return createRlxRenderMode<T>(kind, 0, shadow);
    case 4:
    case 5:
        return createDiffRenderMode<T>(kind, flags, shadow);
    default:
        throw sys::ErrorCodeException(6);
    }
}

} // namespace

RenderKind initialRenderKind(const NazoCapabilities& capabilities) {
    RenderKind result{0, 0};
    if (capabilities.rlMode == 1)
        result.kind = 1;
    if (capabilities.rawRlMode == 1)
        result.kind = 2;
    if (capabilities.rlxMode == 1)
        result.kind = 3;
    result.flags = capabilities.rdiffFlags;
    switch (capabilities.diffMode) {
    case 1:
        result.kind = 4;
        // Modes 1 and 2 both give kind 4, and this bit tells them apart. With rdiffFlags 0x02,
        // diffMode 1 and diffPadding 0x01, the flags end as 0x83.
        result.flags |= 0x80;
        break;
    case 2:
        result.kind = 4;
        break;
    case 3:
        result.kind = 5;
        break;
    default:
        break;
    }
    result.flags |= capabilities.diffPadding;
    return result;
}

std::unique_ptr<RenderMode<std::uint8_t>> makeRenderMode8(std::int32_t kind, std::int32_t flags,
                                                          std::uint8_t* shadow) {
    return makeSinglePlaneMode<std::uint8_t>(kind, flags, shadow);
}

std::unique_ptr<RenderMode<std::uint16_t>> makeRenderMode16(std::int32_t kind, std::int32_t flags,
                                                            std::uint8_t* shadow) {
    return makeSinglePlaneMode<std::uint16_t>(kind, flags, shadow);
}

std::unique_ptr<RenderMode168> makeRenderMode168(std::int32_t kind, std::int32_t flags,
                                                 std::uint8_t* shadow) {
    if (kind >= 0 && kind <= 3) {
        auto mode16 = makeRenderMode16(kind, flags, shadow);
        auto mode8 = makeRenderMode8(kind, flags, shadow);
        // Each plane has its own mode object, but both were given the same shadow pointer.
        return std::make_unique<StdRenderMode168>(std::move(mode16), std::move(mode8));
    }
    if (kind == 4 || kind == 5)
        return createAdaptiveRenderMode(kind, flags, shadow);
    throw sys::ErrorCodeException(6);
}

} // namespace vx::nazo

/*
 * Packs a size and refresh rate into the 16-bit standard timing code and unpacks it again. The low
 * byte holds the width in steps of 8, and the high byte holds the aspect index above six bits of
 * refresh; height is not stored but follows from the aspect. For example, 1280x1024@75 is 5:4,
 * index 2, and encodes as 0x8F81.
 */
#include "core/monitor/modes/StandardTimingCode.h"

#include "core/monitor/ContractCheck.h"

namespace vx::sys {
namespace {

struct Aspect {
    std::int32_t width;
    std::int32_t height;
};

// Index = the two top bits of the code.
constexpr Aspect aspects[] = {{16, 10}, {4, 3}, {5, 4}, {16, 9}};

} // namespace

StandardTimingSize decodeStandardTiming(std::uint16_t code) {
    const unsigned low = code & 0xFF;
    const unsigned high = code >> 8;
    const Aspect aspect = aspects[high >> 6];
    StandardTimingSize size;
    size.width = static_cast<std::uint16_t>((low + 31) * 8);
    size.refresh = static_cast<std::uint16_t>((high & 0x3F) + 60);
    // Adding 0.5 rounds to the nearest line: 1368 wide at 16:9 gives 769.5 and so 770.
    size.height = static_cast<std::uint16_t>(
        static_cast<double>(size.width) * aspect.height / aspect.width + 0.5);
    return size;
}

std::optional<std::uint16_t> encodeStandardTiming(std::int32_t width, std::int32_t height,
                                                  std::int32_t refresh) {
    // The limits are what the fields can hold: (0 + 31) * 8 = 248, (255 + 31) * 8 = 2288, and 60 +
    // 63 = 123.
    if (refresh < 60 || refresh > 123 || width < 248 || width > 2288)
        return std::nullopt;
    for (unsigned index = 0; index < 4; ++index) {
        const Aspect aspect = aspects[index];
        // The ratio must be exact, so 1366x768 is refused as 16:9 (12294 against 12288). The
        // 64-bit products cannot overflow.
        if (static_cast<std::int64_t>(width) * aspect.height ==
            static_cast<std::int64_t>(height) * aspect.width) {
            return static_cast<std::uint16_t>(index * 0x4000 + ((refresh - 60) & 0x3F) * 0x100 +
                                              ((width / 8 - 31) & 0xFF));
        }
    }
    return std::nullopt;
}

// Requests without a code leave no gap, so the returned count covers consecutive two-byte slots,
// low byte first.
std::uint8_t writeStandardTimings(const std::vector<CvtRequest>& requests, std::uint8_t* out) {
    unsigned count = 0;
    for (const CvtRequest& request : requests) {
        const auto code = encodeStandardTiming(request.width, request.height, request.refresh);
        if (!code)
            continue;
        // The slots hold at most 255 codes; a further one is a caller's error and is not
        // written, so that no byte past the caller's slots is touched.
        if (!VX_MONITOR_CHECK(count < 255))
            break;
        out[2 * count] = static_cast<std::uint8_t>(*code & 0xFF);
        out[2 * count + 1] = static_cast<std::uint8_t>(*code >> 8);
        ++count;
    }
    return static_cast<std::uint8_t>(count);
}

} // namespace vx::sys

/*
 * Translates between CVT requests and three-byte codes. Decoding takes the line count, aspect and
 * rate bits apart and yields a request for each supported rate. Encoding sorts the requests so
 * that equal sizes stand together, writes one code per size and adds further rates to the code
 * just written. Both directions share the aspect table, and each rate has a supported bit and a
 * preferred code.
 */
#include "core/monitor/timing/CvtCode.h"

#include "core/monitor/ContractCheck.h"

#include <algorithm>
#include <tuple>

namespace vx::sys {
namespace {

struct CvtAspect {
    std::int32_t width;
    std::int32_t height;
};

// The position in this table is the two-bit aspect code stored in byte 1, so the order is part of
// the format.
constexpr CvtAspect cvtAspects[] = {{4, 3}, {16, 9}, {16, 10}};

// The supported bit and the preferred-rate code of a rate; bit 0 for rates outside the four.
struct RateBits {
    std::uint8_t supported;
    std::uint8_t preferred;
};

RateBits rateBits(std::int32_t rate) {
    switch (rate) {
    case 50:
        return {0x10, 0};
    case 60:
        return {0x08, 1};
    case 75:
        return {0x04, 2};
    case 85:
        return {0x02, 3};
    default:
        return {0, 0};
    }
}

bool isCodedRate(std::int32_t rate) {
    return rate == 50 || rate == 60 || rate == 75 || rate == 85;
}

} // namespace

std::vector<CvtRequest> CvtCode::requests() const {
    const unsigned aspectBits = (bytes[1] >> 2) & 0x03;
    // The value 3 has no table entry, so such a code yields no requests.
    if (aspectBits == 3)
        return {};
    const CvtAspect aspect = cvtAspects[aspectBits];
    // Twelve bits hold half the line count less one. With 0x1B in byte 0 and 2 in the high half of
    // byte 1 the value is 539, and 539 * 2 + 2 = 1080.
    const std::int32_t lines = (((bytes[1] >> 4) & 0x0F) * 256 + bytes[0]) * 2 + 2;
    // The width is rounded down to 8 pixels: 16:9 at 768 lines gives 1365, then 1360.
    const std::int32_t width = aspect.width * lines / aspect.height / 8 * 8;
    std::vector<CvtRequest> list;
    if (bytes[2] & 0x10)
        list.push_back({width, lines, 50, 0});
    if (bytes[2] & 0x08)
        list.push_back({width, lines, 60, 0});
    if (bytes[2] & 0x04)
        list.push_back({width, lines, 75, 0});
    if (bytes[2] & 0x02)
        list.push_back({width, lines, 85, 0});
    // The lowest bit stands for 60 Hz with reduced blanking, apart from the standard 60 Hz bit
    // above.
    if (bytes[2] & 0x01)
        list.push_back({width, lines, 60, 1});
    return list;
}

std::int32_t CvtCode::preferredRate() const {
    static constexpr std::int32_t rates[] = {50, 60, 75, 85};
    return rates[(bytes[2] >> 5) & 0x03];
}

void CvtCode::addRate(std::int32_t rate) {
    if (!isCodedRate(rate))
        return;
    const RateBits bits = rateBits(rate);
    bytes[2] |= bits.supported;
    // The highest rate added becomes the preferred one. Adding 60 to a code for 50 turns 0x10 into
    // 0x18 and then, with preferred code 1 in bits 5 and 6, into 0x38.
    if (preferredRate() < rate)
        bytes[2] = static_cast<std::uint8_t>((bytes[2] & ~0x60) | (bits.preferred << 5));
}

bool isCvtCodable(const CvtRequest& request) {
    // These heights fit the twelve bits: 2 is stored as 0 and 8192 as 4095.
    if (request.height < 2 || request.height > 8192)
        return false;
    return std::any_of(std::begin(cvtAspects), std::end(cvtAspects), [&](const CvtAspect& aspect) {
        // Cross-multiplying in 64 bits needs no rounding and cannot overflow. 1366x768 fails for
        // 16:9, as 12294 is not 12288.
        return static_cast<std::int64_t>(request.width) * aspect.height ==
               static_cast<std::int64_t>(request.height) * aspect.width;
    });
}

std::uint8_t encodeCvtCodes(const std::vector<CvtRequest>& requests, std::uint8_t* out) {
    std::vector<CvtRequest> sorted = requests;
    std::sort(sorted.begin(), sorted.end(), [](const CvtRequest& a, const CvtRequest& b) {
        return std::tie(a.width, a.height, a.refresh, a.reducedBlanking) <
               std::tie(b.width, b.height, b.refresh, b.reducedBlanking);
    });
    std::uint8_t count = 0;
    std::int32_t lastWidth = 0;
    std::int32_t lastHeight = 0;
    bool written = false;
    CvtCode code;
    for (const CvtRequest& request : sorted) {
        if (!isCodedRate(request.refresh))
            continue;
        if (written && request.width == lastWidth && request.height == lastHeight) {
            code.addRate(request.refresh);
            // out has already moved past the last code, so the updated bytes go back three places,
            // and the count stays the same.
            std::copy(code.bytes, code.bytes + 3, out - 3);
            continue;
        }
        const std::int32_t lines = request.height / 2 - 1;
        // Without an exact aspect match this stays 3, which requests() decodes to an empty list.
        std::uint8_t aspectBits = 3;
        for (std::uint8_t i = 0; i < 3; ++i) {
            if (static_cast<std::int64_t>(cvtAspects[i].width) * request.height ==
                static_cast<std::int64_t>(cvtAspects[i].height) * request.width) {
                aspectBits = i;
                break;
            }
        }
        const RateBits bits = rateBits(request.refresh);
        code.bytes[0] = static_cast<std::uint8_t>(lines & 0xFF);
        code.bytes[1] = static_cast<std::uint8_t>(((lines >> 8) & 0x0F) * 16 + aspectBits * 4);
        code.bytes[2] = static_cast<std::uint8_t>(bits.supported | (bits.preferred << 5));
        // The caller's buffer needs three bytes for each different size with a coded rate.
        std::copy(code.bytes, code.bytes + 3, out);
        out += 3;
        written = true;
        lastWidth = request.width;
        lastHeight = request.height;
        ++count;
        // The count is a single byte, so a 256th code would wrap it to 0, the value tested here.
        VX_MONITOR_CHECK(count != 0);
    }
    return count;
}

} // namespace vx::sys

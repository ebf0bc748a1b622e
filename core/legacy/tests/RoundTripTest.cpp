// Every render mode, on random, text-like and photo-like pictures, decoded back by the adapter
// model: the lossless modes exactly, the lossy ones within their quality, and with a cache the
// device always holds what the cache holds.

#include "core/legacy/device/NazoDrawing.h"
#include "core/legacy/render/Planes.h"
#include "core/legacy/tests/LegacyTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace vx::nazo;
using namespace vx::nazo::test;

namespace round_trip_test {

// Rows of 300 pixels sit in strides of 320 samples, which leaves 40 bytes of slack a row in the
// 16-bit planes and 20 in the 8-bit ones. A stride mixed up with the width shifts the rows and so
// shows in the comparison.
constexpr int width = 300;
constexpr int height = 24;
// The areas must not overlap. A 16-bit plane covers 640 * 24 = 15,360 bytes, and the four bases,
// counting base16 + 0x100000 for the two-plane picture, lie much further apart than that.
constexpr std::uint32_t base16 = 0x010000;
constexpr std::int32_t stride16 = 2 * 320;
constexpr std::uint32_t base8 = 0x200000;
constexpr std::int32_t stride8 = 320;
constexpr std::uint32_t base8Only = 0x300000;

struct ModeCase {
    std::uint32_t kind;
    std::int32_t flags;
};

std::string caseName(const ModeCase& mode, bool cached, Picture picture) {
    return "kind " + std::to_string(mode.kind) + " flags " + std::to_string(mode.flags) +
           (cached ? " cached " : " uncached ") + pictureName(picture);
}

// Joins the drawing code to an adapter model: drawing writes to link, link records, and draw()
// replays the recording into model. link must stay declared before drawing, because members are
// built in declaration order and drawing is constructed from link.
struct Device {
    explicit Device(bool cached, std::size_t packetSize)
        : link(0x4000, packetSize), drawing(link, capabilities()), cache((1u << 24) + 4, 0) {
        // drawing keeps writing through this raw pointer, so cache must not be resized while the
        // Device lives. Without the call nothing fills cache, and deviceHoldsTheCache() has no
        // meaning.
        if (cached)
            drawing.setShadow(cache.data());
        model.setRowStride(stride16);
    }
    static NazoCapabilities capabilities() {
        NazoCapabilities c;
        c.videoRamEnd = 0x1000000;
        return c;
    }
    // Sends the picture three ways: the 16-bit plane alone, the 8-bit plane alone row by row, and
    // both together as 24-bit rows. The source is packed, so row y starts at element y * 300 there
    // but at byte y * 640 or y * 320 on the device.
    void draw(const Planes& planes) {
        drawing.draw16Rows(base16, stride16, width, height, planes.p16.data(), width);
        for (int y = 0; y < height; ++y)
            drawing.draw8Span(base8Only + static_cast<std::uint32_t>(y * stride8), width,
                              planes.p8.data() + y * width);
        drawing.draw24Rows(base16 + 0x100000, stride16, base8, stride8, width, height,
                           planes.p16.data(), width, planes.p8.data(), width);
        // Both steps have to come before any comparison: the flush sends what is still held back,
        // and the model knows nothing of the commands until they are replayed.
        drawing.flush(true, true);
        link.replayInto(model);
    }
    // Largest colour error of the two-plane picture, and whether the single-plane pictures came
    // back exactly.
    int planesError(const Planes& planes) const {
        // Each colour byte is compared alone, so 0xFF wanted and 0xF8 received count as 7. The
        // largest difference is kept rather than a sum, so one bad pixel is enough to fail.
        int worst = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * width + x;
                const std::uint32_t want = rgbOfPlanes(planes.p16[i], planes.p8[i]);
                const std::uint32_t got =
                    rgbOfPlanes(model.sampleAt(base16 + 0x100000 +
                                               static_cast<std::uint32_t>(y * stride16 + 2 * x)),
                                model.byteAt(base8 + static_cast<std::uint32_t>(y * stride8 + x)));
                for (int shift = 0; shift < 24; shift += 8)
                    worst = std::max(worst, std::abs(static_cast<int>((want >> shift) & 0xFF) -
                                                     static_cast<int>((got >> shift) & 0xFF)));
            }
        return worst;
    }
    bool singlePlanesExact(const Planes& planes) const {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * width + x;
                // Pixel x = 10, y = 2 is read at base16 + 2 * 640 + 2 * 10 = base16 + 1300 and
                // compared with p16[610].
                if (model.sampleAt(base16 + static_cast<std::uint32_t>(y * stride16 + 2 * x)) !=
                        planes.p16[i] ||
                    model.byteAt(base8Only + static_cast<std::uint32_t>(y * stride8 + x)) !=
                        planes.p8[i])
                    return false;
            }
        return true;
    }
    // Compares 15,360 bytes from each base, slack between rows included. The 8-bit planes need
    // only 7,680 of them; the rest shows a stray write that reached just one of the two sides.
    bool deviceHoldsTheCache() const {
        for (const std::uint32_t start : {base16, base16 + 0x100000, base8, base8Only})
            if (!model.equals(start, cache.data() + start,
                              static_cast<std::size_t>(stride16) * height))
                return false;
        return true;
    }

    RecordingConn link;
    NazoDrawing drawing;
    std::vector<std::uint8_t> cache;
    AdapterModel model;
};

// The second frame: the first with a changed rectangle.
std::vector<std::uint8_t> changed(std::vector<std::uint8_t> rgb, Picture picture) {
    // The same kind of picture from seed 99, copied in for columns 40 to 269 and rows 5 to 16,
    // that is 230 x 12 pixels. rgb is taken by value, so the caller's first frame stays as it was.
    const std::vector<std::uint8_t> other = makePicture(picture, width, height, 99);
    for (int y = 5; y < 17; ++y)
        for (int x = 40; x < 270; ++x)
            for (int c = 0; c < 3; ++c) {
                const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3 + c;
                rgb[i] = other[i];
            }
    return rgb;
}

// Only the last entry has bits in 0xFF00, so it alone may lose colour, and only when a cache is
// set.
const ModeCase allModes[] = {{0, 0}, {1, 0},    {2, 0},    {3, 0},    {4, 0},
                             {5, 0}, {4, 0x13}, {4, 0x52}, {5, 0x10}, {4, 0x3F00}};

} // namespace round_trip_test

using namespace round_trip_test;

TEST(RoundTrip, EveryModeDecodesBackToThePicture) {
    for (const ModeCase& mode : allModes)
        for (const bool cached : {false, true})
            for (const Picture picture : {Picture::Random, Picture::Text, Picture::Photo}) {
                const std::string name = caseName(mode, cached, picture);
                // One device takes both frames, so the second is drawn over the first and, with a
                // cache, against what the first left there. A new device for each case keeps the
                // cases independent.
                Device device(cached, 512);
                device.drawing.setRenderMode(mode.kind, mode.flags);
                const std::vector<std::uint8_t> first = makePicture(picture, width, height, 1);
                for (const auto& rgb : {first, changed(first, picture)}) {
                    const Planes planes = splitPlanes(rgb);
                    ASSERT_NO_THROW(device.draw(planes)) << name;
                    // Planes sent alone must be exact even in the lossy case; the tolerance below
                    // is for the picture drawn as 24-bit rows.
                    EXPECT_TRUE(device.singlePlanesExact(planes)) << name;
                    // Quality from the flags (0x3F00: 192) gives up the low bits at most.
                    const bool lossy = cached && mode.kind >= 4 && (mode.flags & 0xFF00) != 0;
                    EXPECT_LE(device.planesError(planes), lossy ? 7 : 0) << name;
                    if (cached) {
                        EXPECT_TRUE(device.deviceHoldsTheCache()) << name;
                    }
                }
            }
}

TEST(RoundTrip, LowQualityStaysInStepWithTheCacheAndFullQualityRestoresThePicture) {
    for (const std::int32_t flags : {0x00, 0x10, 0x51})
        for (const Picture picture : {Picture::Random, Picture::Text, Picture::Photo})
            for (const std::uint8_t quality :
                 {std::uint8_t{20}, std::uint8_t{100}, std::uint8_t{200}}) {
                const std::string name =
                    caseName({4, flags}, true, picture) + " quality " + std::to_string(quality);
                Device device(true, 512);
                device.drawing.setRenderMode(4, flags);
                const Planes planes = splitPlanes(makePicture(picture, width, height, 5));
                device.drawing.setQuality(quality);
                ASSERT_NO_THROW(device.draw(planes)) << name;
                // Low quality may change the picture, but device and cache must then differ from
                // it in the same way.
                EXPECT_TRUE(device.deviceHoldsTheCache()) << name;
                // Noise costs 31 bits a sample, more than the budget of quality 200 allows.
                if (quality == 200 && picture != Picture::Random) {
                    EXPECT_LE(device.planesError(planes), 7) << name;
                }
                // Drawing the same planes again at 255 must repair every pixel. That needs a cache
                // that describes what the device really holds: had it recorded the wanted colours,
                // the encoder could take lossy samples for correct ones and leave them.
                device.drawing.setQuality(255);
                ASSERT_NO_THROW(device.draw(planes)) << name;
                EXPECT_TRUE(device.deviceHoldsTheCache()) << name;
                EXPECT_EQ(device.planesError(planes), 0) << name;
                EXPECT_TRUE(device.singlePlanesExact(planes)) << name;
            }
}

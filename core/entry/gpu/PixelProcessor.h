#pragma once
// Which 64 x 64 tiles of a presented host surface differ from the frame presented before it.

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::tk::gpu {

// Host surface handles are carried at full width on every platform.
using SurfaceHandle = std::uint64_t;

// Result codes of compare.
enum CompareResult : std::uint32_t {
    TilesValid = 0,    // changedTiles holds the changed tiles; it may be empty
    WholeFrame = 1,    // differencing was just switched on; no tiles
    CompareFailed = 3, // nothing to compare, or the surface could not be opened or captured
};

struct PixelStatistics {
    std::int32_t osDirtyArea = 0;
    std::int32_t diffDirtyArea = 0;
    std::int32_t workTime = 0;
    std::int32_t diffOn = 0;
    std::int32_t diffRequestId = 0;
};

using TileList = std::vector<std::uint32_t>;

class PixelProcessor {
public:
    virtual ~PixelProcessor() = default;
    // The option flag must be false (true is an assertion failure and is then ignored).
    virtual std::uint32_t compare(SurfaceHandle surface, bool option) = 0;
    // Sets the frame size before the first compare and whenever it changes; the third value is
    // ignored. May throw std::runtime_error.
    virtual bool configure(std::uint32_t width, std::uint32_t height, std::int32_t unused) = 0;
    virtual void report(const PixelStatistics& statistics) = 0;
    // The tiles of the last comparison, in row-major order.
    virtual TileList changedTiles() = 0;
};

class IPixelProcessorFactory {
public:
    virtual ~IPixelProcessorFactory() = default;
    // Null when no processor can be made.
    virtual std::unique_ptr<PixelProcessor> create(std::uint32_t sourceId) = 0;
};

} // namespace vx::tk::gpu

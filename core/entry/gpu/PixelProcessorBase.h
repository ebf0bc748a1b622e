#pragma once
// What every comparing processor shares: the timing of compare, the statistics of report and
// the instrumentation values, published in the process-wide block of the user agent.
// A processor is used by one thread only, the engine thread of its display; it takes no lock.

#include "core/entry/gpu/PixelProcessor.h"
#include "core/entry/gpu/TileGrid.h"
#include "core/sys/instrumentation/Instrumented.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/time/SlidingWindowAverage.h"
#include "core/sys/time/StopWatch.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>

namespace vx::tk::gpu {

// The block "VextrelUserAgent" in "VXUAInstrumentationDirectory", made once on first use (safely
// against two processors made at the same time) and kept until the process ends. Null, with one
// log line, when it cannot be made: the processors then count in private memory.
sys::instrumentation::InstrumentationBlock* userAgentBlock();

// The identity context of a display's processors, "DisplayId_<display>": every display's counters
// have names of their own in the one block.
std::string displayContext(std::uint32_t display);

class PixelProcessorBase : public PixelProcessor,
                           public virtual sys::Logger::Logged,
                           public sys::instrumentation::Instrumented {
public:
    ~PixelProcessorBase() override = default;

    std::uint32_t compare(SurfaceHandle surface, bool option) override;
    bool configure(std::uint32_t width, std::uint32_t height, std::int32_t unused) override;
    void report(const PixelStatistics& statistics) override;
    TileList changedTiles() override { return tiles_; }

    virtual void resize(std::uint32_t width, std::uint32_t height);
    virtual bool isReady() { return true; }
    virtual void releaseSurfaces() {}
    virtual std::uint32_t compareSurface(SurfaceHandle surface, bool option) = 0;

protected:
    explicit PixelProcessorBase(std::uint32_t sourceId);

    bool switchedOn() const { return switchedOn_; }
    const TileGrid& grid() const { return grid_; }
    std::int64_t elapsedMs() const { return stopWatch_.elapsedMs(); }
    // The option flag must be false.
    void checkOption(bool option) const;
    // The level at which a surface that cannot be opened is logged: an error the first time,
    // then a debug line at each present of it, until the processor is configured again. Ask once
    // per failure, outside the log statement, which reads its level twice.
    int openFailureLevel(SurfaceHandle surface);

    TileList tiles_;
    sys::instrumentation::Level32 inputSurfaces_{this, "InputSurfacesCount", 0};

private:
    // The tests' view of the processor's instrumentation counters.
    friend struct PixelProcessorBaseTestAccess;

    std::uint32_t counterValue(const char* name) const;

    TileGrid grid_;
    std::set<SurfaceHandle> unopenable_;
    sys::StopWatch stopWatch_{1};
    bool switchedOn_ = false;
    std::int64_t lastRateUpdate_ = 0;
    std::uint32_t countAtRateUpdate_ = 0;
    nazo::SlidingWindowAverage<std::uint32_t, 5> rates_;
    nazo::SlidingWindowAverage<std::uint32_t, 100> diffTimes_;
    sys::instrumentation::Counter32 renderCount_{this, "RenderCount", 0};
    sys::instrumentation::Level32 renderRate_{this, "RenderRate", 0};
    sys::instrumentation::Level32 areaOs_{this, "AreaOS", 0};
    sys::instrumentation::Level32 areaDiff_{this, "AreaDiff", 0};
    sys::instrumentation::Level32 workTime_{this, "VxmWorkTime", 0};
    sys::instrumentation::Level32 isDiffOn_{this, "IsDiffOn", 0};
    sys::instrumentation::Level32 diffTime_{this, "DiffTime", 0};
    sys::instrumentation::Level32 sourceId_;
    sys::instrumentation::Level32 diffRequestId_{this, "DiffRequestId", 0};
};

} // namespace vx::tk::gpu

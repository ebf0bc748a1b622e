/*
 * Wraps each comparison of a derived processor in its measurements: compare times compareSurface,
 * counts the call and refreshes the averages, and report turns the statistics of the host into
 * levels. configure comes first, since the grid it sets is the basis of the percentages and of the
 * comparison. report also works out whether differencing was just switched on, which the derived
 * class reads in its next compare.
 */
#include "core/entry/gpu/PixelProcessorBase.h"

#include "core/sys/assert/Assert.h"
#include "core/sys/errors/Exceptions.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace vx::tk::gpu {

sys::instrumentation::InstrumentationBlock* userAgentBlock() {
    static std::once_flag once;
    static std::unique_ptr<sys::instrumentation::InstrumentationBlock> block;
    std::call_once(once, [] {
        // Caught inside the lambda: an exception that left it would keep the flag unset, and the
        // next processor would try again and log again.
        try {
            block = sys::instrumentation::createInstrumentationBlock("VXUAInstrumentationDirectory",
                                                                     "VextrelUserAgent", 400);
        } catch (...) {
            // Instrumentation is never a reason to refuse a display its processor.
            static const sys::Logger::Logged logger("PixelProcessor");
            VX_LOG_AT(logger, sys::Logger::Warn)
                << "the pixel processors count without their instrumentation block: "
                << sys::describeCurrentException();
        }
    });
    return block.get();
}

std::string displayContext(std::uint32_t display) {
    return "DisplayId_" + std::to_string(display);
}

PixelProcessorBase::PixelProcessorBase(std::uint32_t sourceId)
    : sys::instrumentation::Instrumented(userAgentBlock()), sourceId_(this, "SourceId", sourceId) {}

void PixelProcessorBase::checkOption(bool option) const {
    if (option)
        VX_ASSERT_FAILED("the option flag of compare is false");
}

int PixelProcessorBase::openFailureLevel(SurfaceHandle surface) {
    // insert tells whether the handle is new to the set, so asking records the failure as well.
    return unopenable_.insert(surface).second ? sys::Logger::Error : sys::Logger::Debug;
}

std::uint32_t PixelProcessorBase::compare(SurfaceHandle surface, bool option) {
    const std::int64_t before = stopWatch_.elapsedMs();
    const std::uint32_t result = compareSurface(surface, option);
    const std::int64_t after = stopWatch_.elapsedMs();
    diffTimes_.add(static_cast<std::uint32_t>(after - before));
    diffTime_ = diffTimes_.average();
    renderCount_ += 1;
    if (after - lastRateUpdate_ > 500) {
        // Set to the present time, not moved on by 500, so a long pause is followed by one update
        // and not by a burst of them.
        lastRateUpdate_ = after;
        const std::uint32_t count = renderCount_.get();
        if (count != countAtRateUpdate_) {
            rates_.add(count - countAtRateUpdate_);
            countAtRateUpdate_ = count;
            renderRate_ = rates_.average();
        }
    }
    return result;
}

bool PixelProcessorBase::configure(std::uint32_t width, std::uint32_t height, std::int32_t) {
    // Surfaces of the old size go before the new size is set. The set is emptied too, so a surface
    // that still cannot be opened is logged as an error again. If resize throws, the surfaces are
    // gone and the grid already has the new size.
    releaseSurfaces();
    unopenable_.clear();
    grid_ = TileGrid{width, height};
    resize(width, height);
    return isReady();
}

void PixelProcessorBase::resize(std::uint32_t, std::uint32_t) {}

void PixelProcessorBase::report(const PixelStatistics& statistics) {
    // Must be worked out before isDiffOn_ is overwritten. It holds for the one report that goes
    // from off to on; the next report with differencing still on clears it.
    switchedOn_ = isDiffOn_.get() == 0 && statistics.diffOn != 0;
    isDiffOn_ = statistics.diffOn != 0 ? 1 : 0;
    // No frame size yet: the areas are reported as 0 percent.
    const std::uint64_t area = std::uint64_t{grid_.width} * grid_.height;
    // Multiplied in 64 bits, since a large area times 100 does not fit in 32. For a 1000 x 500
    // frame, 125000 pixels give 12500000 / 500000 = 25. Fractions are dropped.
    const auto percent = [area](std::int32_t pixels) -> std::uint32_t {
        if (area == 0 || pixels <= 0)
            return 0;
        return static_cast<std::uint32_t>(std::uint64_t(pixels) * 100 / area);
    };
    areaOs_ = percent(statistics.osDirtyArea);
    areaDiff_ = percent(statistics.diffDirtyArea);
    workTime_ = static_cast<std::uint32_t>(statistics.workTime);
    diffRequestId_ = static_cast<std::uint32_t>(statistics.diffRequestId);
}

std::uint32_t PixelProcessorBase::counterValue(const char* name) const {
    const sys::instrumentation::Level32* levels[] = {
        &renderRate_, &areaOs_,   &areaDiff_,      &workTime_,     &isDiffOn_,
        &diffTime_,   &sourceId_, &diffRequestId_, &inputSurfaces_};
    for (const auto* level : levels) {
        if (level->getName() == name)
            return level->get();
    }
    // Tested apart from the list because it is a Counter32, not a Level32. An unknown name gives
    // 0, just as a counter still at zero does.
    if (renderCount_.getName() == name)
        return renderCount_.get();
    return 0;
}

} // namespace vx::tk::gpu

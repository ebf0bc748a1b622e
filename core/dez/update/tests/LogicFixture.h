/*
 * Drives an UpdateEngineLogic by direct calls on the test's own thread, so the effects of an
 * operation, a render or a viewer's answer can be checked as soon as the call returns. Tests
 * change the logic through the fixture's helpers and read its private state through the access
 * structs, which offer const views only. A surface has to be defined before it is placed, and a
 * viewer's answer belongs after the render it answers.
 */
#pragma once
// A logic on a fake clock, with helpers that write update operations as a painter would.

#include "core/dez/update/SampleWindow.h"
#include "core/dez/update/UpdateEngineLogic.h"
#include "core/dez/update/tests/UpdateTestDoubles.h"
#include "core/sys/assert/AssertRecorder.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::dez::update {

// Gives the stored sum and the number of samples separately, so that a test can check one against
// the other.
struct SampleWindowTestAccess {
    template <class Sample> static std::size_t count(const SampleWindow<Sample>& window) {
        return window.samples_.size();
    }
    template <class Sample> static std::int64_t sum(const SampleWindow<Sample>& window) {
        return window.sum_;
    }
};

struct EngineStatisticsTestAccess {
    static std::vector<std::string> names(const EngineStatistics& statistics) {
        return statistics.names();
    }
};

// What the tests read of a logic's state.
struct UpdateEngineLogicTestAccess {
    // A reference, not a snapshot: later operations show through it, and it must not be used after
    // SetUp() has replaced the logic.
    const UpdateEngineLogic& logic;

    const EngineStatistics& statistics() const { return logic.stats_; }
    const sys::CompositionMap& composition() const { return logic.composition_; }
    const sys::DamageMap& canvasDamage() const { return logic.canvasDamage_; }
    const SurfaceSlot& slot(std::uint8_t id) const { return logic.surfaces_[id]; }
    const std::vector<std::uint8_t>& stacking() const { return logic.stacking_; }
    const FrameInfo& frameInfo() const { return logic.frameInfo_; }
    std::int32_t frameValue() const { return logic.frameValue_; }
    std::int32_t syncId() const { return logic.syncId_; }
    bool fullRefreshOwed() const { return logic.fullRefresh_; }
    std::size_t renderPendingCount() const { return logic.renderPendingViewers_.size(); }
    const UpdateEngineLogic::ViewerEntry* viewerEntry(const ICanvasViewer* viewer) const {
        // The map's key is a non-const pointer, hence the cast; the viewer itself is not touched.
        // A viewer that is not registered gives null.
        const auto found = logic.viewers_.find(const_cast<ICanvasViewer*>(viewer));
        return found == logic.viewers_.end() ? nullptr : &found->second;
    }
    // Views replaced or dropped while viewers still owed frames, kept until they answered.
    std::size_t retiredViewCount() const { return logic.retiredViews_.size(); }
};

} // namespace vx::dez::update

namespace vx::dez::update::test {

class LogicTest : public ::testing::Test {
protected:
    // A test may call this again for a fresh logic within one test. The clock and the assertion
    // recorder are kept, so fake time does not start over.
    void SetUp() override {
        sys::test::clearLines();
        logic = std::make_unique<UpdateEngineLogic>(nullptr, clock);
        logic->resetClock();
    }

    bool apply(const _UpdateOp& op) { return logic->applyUpdateOp(op); }

    // The operation carries a pointer to the picture's own pixels, so the Picture must stay alive
    // while the logic or a viewer may still read them.
    void define(std::uint8_t id, const Picture& picture) {
        apply(updateOps::defineSurface(id, picture.width, picture.height, "NM32", picture.data(),
                                       picture.pitch()));
    }
    void place(std::uint8_t id, const sys::geometry::RectL& placement, std::int16_t level = 0,
               std::uint32_t key = noColourKey, std::int16_t rotation = 0) {
        // The source is the whole surface as the logic knows it now, so a placement of another
        // size scales it. For a surface not yet defined the source is 0 x 0, and the operation is
        // applied all the same.
        const SurfaceSlot& slot = state().slot(id);
        const sys::geometry::RectL source{0, 0, slot.surface ? slot.surface->width : 0,
                                          slot.surface ? slot.surface->height : 0};
        apply(updateOps::placeSurface(id, source, placement, level, key, rotation));
    }
    // A defined and placed surface of the picture's size.
    void show(std::uint8_t id, const Picture& picture, std::int32_t x = 0, std::int32_t y = 0,
              std::int16_t level = 0, std::uint32_t key = noColourKey) {
        define(id, picture);
        place(id, {x, y, picture.width, picture.height}, level, key);
    }
    // Renders what is owed and lets the viewer answer at once.
    void renderAndAnswer(RecordingViewer& viewer) {
        // Rendering comes first because the answer names the last frame the viewer was handed. If
        // nothing was due, the answer repeats the earlier frame number.
        logic->render();
        answerDone(viewer);
    }
    // The viewer's done for the last frame it was handed (frame 0 when it was handed none).
    void answerDone(RecordingViewer& viewer, std::int32_t value = 0) {
        logic->handleViewerEvent(
            &viewer, {&viewer, canvasViewer::Event::FrameDone, viewer.lastFrameNumber(), value});
    }
    UpdateEngineLogicTestAccess state() const { return {*logic}; }
    // Counts from the last SetUp(), which clears the recorded lines.
    std::size_t linesAt(const char* level, const char* text) {
        return sys::test::linesWith(level, text).size();
    }

    // Members are destroyed in reverse order, so the logic goes first, while the clock and the
    // recorder still exist.
    FakeClock clock;
    sys::assertion::AssertRecorder asserts;
    std::unique_ptr<UpdateEngineLogic> logic;
};

} // namespace vx::dez::update::test

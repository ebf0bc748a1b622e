#include "core/entry/virtual/Painter.h"
#include "core/entry/virtual/tests/VirtualDoubles.h"

#include "core/sys/threads/Fifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vx::tk::posixvxm {
namespace {

using dez::update::_UpdateOp;
using dez::update::UpdateOpKind;
using sys::geometry::RectL;
using sys::geometry::Rotation;
constexpr int D = test::RecordingSink::Drain;

// Shadows of fixed kinds, as a display would make them.
class FixedShadows : public ShadowFactory {
public:
    explicit FixedShadows(std::int32_t count, std::int32_t pitch = 7680) : count_(count) {
        pixels_.resize(static_cast<std::size_t>(count) * 1080 * 7680);
        pitch_ = pitch;
    }
    Shadows createShadows(const PainterSize& size) override {
        Shadows shadows;
        for (std::int32_t i = 0; i < count_; ++i) {
            std::uint8_t* base = pixels_.data() + static_cast<std::size_t>(i) * 1080 * 7680;
            if (pitch_ < 0)
                base += 7680 * 1079;
            shadows.push_back(std::make_unique<ZeroCopyShadow>(
                static_cast<std::int32_t>(size.width), static_cast<std::int32_t>(size.height),
                pitch_, base));
        }
        changed_ = false;
        return shadows;
    }
    bool surfacesChanged() override { return changed_; }
    void change(std::int32_t count) {
        count_ = count;
        changed_ = true;
    }

private:
    std::int32_t count_;
    std::int32_t pitch_;
    bool changed_ = false;
    std::vector<std::uint8_t> pixels_;
};

struct PainterWorld {
    explicit PainterWorld(std::int32_t shadows, std::int32_t pitch = 7680,
                          Rotation rotation = Rotation::Rotate0)
        : factory(shadows, pitch), painter({1920, 1080}, rotation, factory) {}
    FixedShadows factory;
    test::RecordingSink sink;
    Painter painter;
};

// The queue of an update engine that takes nothing (stuck behind an adapter that stopped reading,
// or its thread died): full and never emptied while `stuck`.
class StuckSink : public sys::FifoWriter<_UpdateOp> {
public:
    bool setAccess(const sys::SecurityIdentifier&, bool, std::uint32_t) override { return true; }
    void Add(const _UpdateOp& op) override {
        std::lock_guard guard(lock_);
        kinds_.push_back(static_cast<int>(op.head.kind));
    }
    sys::IWaitable& getEmptyWaitable() override { return never_; }
    sys::IWaitable& getNotFullWaitable() override { return never_; }
    sys::FifoInfo getInfo() const override { return {}; }
    bool isEmpty() const override { return !stuck.load(); }
    bool isFull() const override { return stuck.load(); }
    std::vector<int> kinds() const {
        std::lock_guard guard(lock_);
        return kinds_;
    }

    std::atomic<bool> stuck{true};

private:
    mutable std::mutex lock_;
    std::vector<int> kinds_;
    sys::Flag never_{false, true};
};

// A painter never waits for such an engine for longer than its bound, so that the host's threads
// and the core's unload are not held by it; once the engine takes records again, the surfaces
// are described anew, since their definitions may have been among those dropped.
TEST(Painter, AnEngineThatTakesNothingHoldsThePainterOnlyForItsBound) {
    FixedShadows shadows(1);
    Painter painter({1920, 1080}, Rotation::Rotate0, shadows, 100000);
    StuckSink sink;
    painter.setUpdateSink(&sink);
    painter.flush();
    EXPECT_TRUE(sink.kinds().empty());
    sink.stuck = false;
    painter.flush();
    painter.resume(0, 0, 0);
    painter.waitIdle(false);
    const std::vector<int> kinds = sink.kinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), static_cast<int>(UpdateOpKind::DefineSurface)),
              kinds.end());
    painter.setUpdateSink(nullptr);
}

TEST(Painter, AttachingDescribesEverySurfaceAfterASync) {
    PainterWorld world(2);
    world.painter.setUpdateSink(&world.sink);
    // The reset leaves no synchronisation request standing: the forced frame end answers none.
    EXPECT_EQ(world.sink.kinds(), (std::vector<int>{8, 7, D, 12, 10, 13, 1, 10, 13, 1}));
    const std::vector<_UpdateOp> ops = world.sink.ops();
    EXPECT_EQ(ops[0].head.surfaceId, Painter::SyncValue);
    const _UpdateOp& define = ops[3];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(define.define.fourcc), 4), "NM32");
    EXPECT_EQ(define.define.width, 1920);
    EXPECT_EQ(define.define.pitch, 7680);
    EXPECT_NE(define.define.address, 0u);
    EXPECT_EQ(ops[6].head.surfaceId, 1);
}

TEST(Painter, DetachingSyncsAndEndsTheFrameOnTheOldSink) {
    PainterWorld world(2);
    world.painter.setUpdateSink(&world.sink);
    world.sink.clear();
    world.painter.setUpdateSink(nullptr);
    // The engine takes the last present too, so that a stopping engine finds nothing left.
    EXPECT_EQ(world.sink.kinds(), (std::vector<int>{8, D, 7, D, 12, D}));
    world.sink.clear();
    world.painter.addDirtyRect({0, 0, 10, 10}, 0);
    world.painter.pause(0);
    EXPECT_FALSE(world.painter.isSignalled());
    EXPECT_TRUE(world.sink.kinds().empty());
}

// The engine may take the answer and ask for the next frame before the painter has moved on:
// that request is the next frame's, never wiped as this frame's.
TEST(Painter, ARequestRaisedAsTheAnswerIsTakenSignalsTheNextFrame) {
    PainterWorld world(1);
    world.painter.setUpdateSink(&world.sink);
    world.sink.observer = [&](const _UpdateOp& op) {
        if (op.kind() == UpdateOpKind::SyncAnswer)
            world.painter.resume(0, 0, 0);
    };
    world.painter.resume(0, 0, 0);
    world.painter.waitIdle(false);
    world.sink.observer = nullptr;
    EXPECT_TRUE(world.painter.isSignalled());
}

TEST(Painter, FrameEndsOnlyAfterTheEngineSignalled) {
    PainterWorld world(1);
    world.painter.setUpdateSink(&world.sink);
    world.sink.clear();
    world.painter.waitIdle(false);
    EXPECT_TRUE(world.sink.kinds().empty());
    world.painter.resume(0, 0, 0);
    EXPECT_TRUE(world.painter.isSignalled());
    world.painter.waitIdle(false);
    EXPECT_EQ(world.sink.kinds(), (std::vector<int>{9, 7, 12}));
    EXPECT_FALSE(world.painter.isSignalled());
}

TEST(Painter, DamageIsClippedAndFlippedForBottomUpShadows) {
    struct Case {
        std::int32_t pitch;
        RectL rect;
        RectL written; // width 0: nothing written
    };
    const Case cases[] = {
        {-7680, {10, 0, 100, 20}, {10, 1060, 100, 20}},
        {-7680, {10, 1070, 100, 20}, {10, 0, 100, 10}},
        {7680, {10, 0, 100, 20}, {10, 0, 100, 20}},
        {7680, {40000, 40000, 100, 100}, {}},
        {7680, {1900, 1000, 40000, 40000}, {1900, 1000, 20, 80}},
        {7680, {-40000, -5, 40100, 10}, {0, 0, 100, 5}},
    };
    for (const Case& c : cases) {
        PainterWorld world(1, c.pitch);
        world.painter.setUpdateSink(&world.sink);
        world.sink.clear();
        world.painter.addDirtyRect(c.rect, 0);
        world.painter.addDirtyRect(c.rect, 1); // no such shadow
        const std::vector<_UpdateOp> ops = world.sink.ops();
        if (c.written.width == 0) {
            EXPECT_TRUE(ops.empty()) << c.rect;
            continue;
        }
        ASSERT_EQ(ops.size(), 1u) << c.rect;
        EXPECT_EQ(ops[0].kind(), UpdateOpKind::Damage);
        EXPECT_EQ(
            (RectL{ops[0].damage.x, ops[0].damage.y, ops[0].damage.width, ops[0].damage.height}),
            c.written)
            << c.rect;
    }
}

TEST(Painter, RotatedPlacementExchangesTheFrameSides) {
    PainterWorld world(1, 7680, Rotation::Rotate90);
    world.painter.setUpdateSink(&world.sink);
    const std::vector<_UpdateOp> ops = world.sink.ops();
    const _UpdateOp& place = ops.back();
    ASSERT_EQ(place.kind(), UpdateOpKind::PlaceSurface);
    EXPECT_EQ(place.place.sourceWidth, 1920);
    EXPECT_EQ(place.place.width, 1080);
    EXPECT_EQ(place.place.height, 1920);
    EXPECT_EQ(place.place.rotation, 1);
}

TEST(Painter, FourccFollowsTheShadowsDepth) {
    EXPECT_STREQ(shadowFourcc(4), "NM32");
    EXPECT_STREQ(shadowFourcc(3), "NM24");
    EXPECT_STREQ(shadowFourcc(2), "NM16");
    EXPECT_STREQ(shadowFourcc(1), "UKWN");
}

TEST(Painter, NewSurfacesAreDescribedAgain) {
    PainterWorld world(1);
    world.painter.setUpdateSink(&world.sink);
    world.sink.clear();
    world.painter.describeSurfaces();
    EXPECT_TRUE(world.sink.kinds().empty());
    world.factory.change(2);
    world.painter.describeSurfaces();
    // The old surface is withdrawn, and its shadow kept until the engine has applied that.
    EXPECT_EQ(world.sink.kinds(), (std::vector<int>{2, 3, D, 10, 13, 1, 10, 13, 1}));
}

// The engine refuses, with an error line, to remove a surface it has not defined or to remove
// one still shown: the painter withdraws exactly what it defined, hidden first, however its
// surfaces come and go, and leaves nothing defined over a shadow it let go.
TEST(Painter, SurfacesComeAndGoInAnOrderTheEngineAccepts) {
    enum Slot { Free, Defined, Placed };
    const auto replay = [](const std::vector<_UpdateOp>& ops, std::vector<Slot>& slots) {
        std::vector<std::string> refused;
        for (const _UpdateOp& op : ops) {
            Slot& slot = slots[op.head.surfaceId];
            const std::string id = std::to_string(op.head.surfaceId);
            switch (op.kind()) {
            case UpdateOpKind::DefineSurface:
                if (slot != Free)
                    refused.push_back("define of defined " + id);
                slot = Defined;
                break;
            case UpdateOpKind::PlaceSurface:
                if (slot == Free)
                    refused.push_back("place of undefined " + id);
                else
                    slot = Placed;
                break;
            case UpdateOpKind::HideSurface:
                if (slot != Placed)
                    refused.push_back("hide of unshown " + id);
                else
                    slot = Defined;
                break;
            case UpdateOpKind::RemoveSurface:
                if (slot != Defined)
                    refused.push_back("remove of " + id + (slot == Free ? " undefined" : " shown"));
                slot = Free;
                break;
            case UpdateOpKind::Reset:
                std::fill(slots.begin(), slots.end(), Free);
                break;
            default:
                break;
            }
        }
        return refused;
    };
    FixedShadows factory(1);
    test::RecordingSink sink;
    auto painter = std::make_unique<Painter>(PainterSize{1920, 1080}, Rotation::Rotate0, factory);
    painter->setUpdateSink(&sink);
    for (const std::int32_t count : {2, 2, 1, 3, 0, 2}) {
        factory.change(count);
        painter->describeSurfaces();
    }
    painter.reset();
    std::vector<Slot> slots(256, Free);
    EXPECT_EQ(replay(sink.ops(), slots), std::vector<std::string>{});
    // Two surfaces were last described; the painter's end hides them.
    EXPECT_EQ(std::count(slots.begin(), slots.end(), Defined), 2);
    factory.change(0);
    painter = std::make_unique<Painter>(PainterSize{1920, 1080}, Rotation::Rotate0, factory);
    painter->setUpdateSink(&sink);
    sink.clear();
    factory.change(2);
    painter->describeSurfaces();
    factory.change(0);
    painter->describeSurfaces();
    slots.assign(256, Free);
    EXPECT_EQ(replay(sink.ops(), slots), std::vector<std::string>{});
    EXPECT_EQ(std::count(slots.begin(), slots.end(), Free), 256);
    painter->setUpdateSink(nullptr);
}

// A writer that waits for room in a full sink must not keep the engine's pause and resume
// waiting: they arrive on another thread while the writer waits.
TEST(Painter, PauseAndResumeNeverWaitBehindAWriterWaitingForRoom) {
    FixedShadows factory(1);
    sys::Fifo<_UpdateOp, 4> sink;
    Painter painter({1920, 1080}, Rotation::Rotate0, factory);
    std::atomic<bool> draining{false};
    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    std::thread engine([&] {
        while (!stop.load()) {
            if (draining.load() && !sink.isEmpty()) {
                // Counted before it is removed: an empty sink means every element is counted.
                ++taken;
                sink.Remove();
            } else {
                std::this_thread::yield();
            }
        }
    });
    draining = true;
    painter.setUpdateSink(&sink);
    const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!sink.isEmpty() && std::chrono::steady_clock::now() < settled)
        std::this_thread::yield();
    draining = false;
    const int before = taken.load();
    std::thread writer([&] {
        for (int i = 0; i < 20; ++i)
            painter.addDirtyRect({i, 0, 1, 1}, 0);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!sink.isFull() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(sink.isFull());
    painter.resume(0, 0, 0);
    painter.pause(0);
    EXPECT_TRUE(painter.isSignalled());
    draining = true;
    writer.join();
    while (!sink.isEmpty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(taken.load() - before, 20);
    painter.setUpdateSink(nullptr);
    stop = true;
    engine.join();
}

} // namespace
} // namespace vx::tk::posixvxm

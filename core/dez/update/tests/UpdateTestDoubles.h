#pragma once
// The small world of the update engine tests: a clock the test moves, viewers that record what
// the engine tells them and can keep a picture of the canvas, and pixel buffers.

#include "core/dez/update/ICanvasViewer.h"
#include "core/dez/update/UpdateEngineLogic.h"
#include "core/sys/tests/TickClocks.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vx::dez::update::test {

// Ticks are microseconds; the test sets the time.
class FakeClock : public sys::test::MicrosecondTicks {
public:
    std::int64_t now() const override { return now_; }
    void sleep(std::int32_t) const override {}

    void setMs(std::int64_t ms) { now_ = ms * 1000; }
    void advanceMs(std::int64_t ms) { now_ += ms * 1000; }

private:
    std::int64_t now_ = 1000000;
};

// An XRGB picture.
struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;

    Picture() = default;
    Picture(std::int32_t w, std::int32_t h, std::uint32_t fill = 0)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
    std::uint32_t& at(std::int32_t x, std::int32_t y) {
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
    std::uint32_t at(std::int32_t x, std::int32_t y) const {
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
    const void* data() const { return pixels.data(); }
    std::int32_t pitch() const { return width * 4; }
    // Turned by the placement's rotation code 1 (a quarter turn clockwise), else as it is.
    Picture rotated(std::int32_t code) const;
    friend bool operator==(const Picture&, const Picture&) = default;
};

// One cell of a damage map.
struct DamageArea {
    sys::geometry::RectL rect;
    sys::DamageCell value;
};

// Records every call of the engine. With `drawing`, keeps its own picture of the canvas from
// the damage it is given, read through its own views; it answers every frame at once with done
// when `answerAtOnce`.
class RecordingViewer : public ICanvasViewer {
public:
    struct Call {
        std::string what;
        std::int32_t id = -1;
    };

    RecordingViewer() = default;

    bool setPlacement(const CanvasPlacement& placement) override;
    bool addSurface(std::uint8_t id, const sys::Surface* view) override;
    bool removeSurface(std::uint8_t id) override;
    bool setCanvasState(const sys::CompositionMap& composition) override;
    bool render(std::uint32_t frameNumber, const sys::DamageMap& damage,
                const FrameInfo& info) override;
    bool signalIdle() override;
    bool deliverMessage(const CanvasMessage& message) override;

    // Raises an event as the viewer's own thread would.
    void answer(std::int32_t kind, std::int32_t frame = 0, std::int32_t value = 0);

    std::vector<Call> calls() const;
    std::vector<std::string> callNames() const;
    void clearCalls();
    std::vector<std::uint32_t> frameNumbers() const;
    std::int32_t lastFrameNumber() const;
    std::size_t renders() const;
    CanvasPlacement placement() const;
    const sys::Surface* view(std::uint8_t id) const;
    // The picture as the viewer's device shows it (turned by its placement's rotation).
    Picture devicePicture() const;
    sys::DamageMap lastDamage() const;
    // The cells damaged or moved in every render since the last call, and forgets them.
    std::vector<DamageArea> takeChanges();
    // The map and record the last render handed over, as the engine's references.
    const sys::DamageMap* handedDamage() const;
    const FrameInfo* handedInfo() const;

    std::atomic<bool> acceptFrames{true};
    std::atomic<bool> answerAtOnce{false};
    std::atomic<bool> drawing{false};

private:
    void draw(const sys::DamageMap& damage);

    mutable std::mutex lock_;
    std::vector<Call> calls_;
    std::vector<std::uint32_t> frameNumbers_;
    std::map<std::uint8_t, const sys::Surface*> views_;
    const sys::CompositionMap* composition_ = nullptr;
    CanvasPlacement placement_;
    Picture canvas_;
    sys::DamageMap lastDamage_;
    std::vector<DamageArea> changes_;
    const sys::DamageMap* handedDamage_ = nullptr;
    const FrameInfo* handedInfo_ = nullptr;
};

// Collects the engine's events.
class EventLog : public sys::EventTemplate<UpdateEngineEvent>::Handler {
public:
    void handle(const sys::EventTemplate<UpdateEngineEvent>::Source*,
                const UpdateEngineEvent& event) override;
    std::vector<UpdateEngineEvent> events() const;
    void clear();

private:
    mutable std::mutex lock_;
    std::vector<UpdateEngineEvent> events_;
};

// The cells of a damage map, row by row, as {rect, value}.
std::vector<DamageArea> cellsOf(const sys::DamageMap& map);
// The value at a point of a map.
sys::DamageCell damageAt(const sys::DamageMap& map, std::int32_t x, std::int32_t y);
std::uint8_t surfaceAt(const sys::CompositionMap& map, std::int32_t x, std::int32_t y);

} // namespace vx::dez::update::test

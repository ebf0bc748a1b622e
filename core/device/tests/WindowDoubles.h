/*
 * Lets a head's device window run without an adapter. The window asks PageDrawingDevice for its
 * head and an encoder setup; encoded data goes through GatedWriter into the recording writer, and
 * a closed WriteGate stops it there. ScriptedStream and FixedQualityPolicy can take the place of
 * real encoder parts, and EventLog gathers the viewer events. Calls may come from threads other
 * than the test's, so the head, the device, the gate and the log each guard their state with a
 * mutex of their own, and a test can wait on the gate or the log instead of sleeping.
 */
#pragma once
// The smallest world of a head's device window and control: a head and a device that record
// what is asked of them, a stream strategy that wraps a real one and can be told to fail or to
// overrun, a quality policy with a fixed answer, and a picture to draw.

#include "core/device/device/Device.h"
#include "core/device/device/encoding/HeadEncoderAssembly.h"
#include "core/dez/update/UpdateEngineTypes.h"
#include "core/encoder/tests/RecordingBufferSinkWriter.h"
#include "core/monitor/edid/Edid.h"
#include "core/pixel/surface/SurfaceFactory.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vx::nazo::vx3::device::test {

constexpr int kWidth = 256;
constexpr int kHeight = 64;

// Detail in every tile: a diagonal gradient with a grid of darker lines.
struct Picture {
    alignas(64) std::uint32_t words[kWidth * kHeight] = {};
    explicit Picture(std::uint32_t seed = 0) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The masks wrap the sums at 256, so with seed 0 the pixel at x = 255, y = 1 has
                // red 0 again. A new seed moves red and blue and leaves the grid in green where it
                // is.
                const std::uint32_t r = (x + y + seed) & 0xFF;
                const std::uint32_t g = (x % 13 == 0 || y % 7 == 0) ? 30 : 200;
                const std::uint32_t b = (4 * y + seed) & 0xFF;
                // Pixel (1, 1) with seed 0 has r = 2, g = 200 and b = 4 and becomes 0x02C804; the
                // top byte stays 0.
                words[y * kWidth + x] = (r << 16) | (g << 8) | b;
            }
    }
    std::unique_ptr<sys::Surface> surface() const {
        // The stride is in bytes: 4 * 256 = 1024 from one row to the next.
        return sys::createSurface(reinterpret_cast<const std::uint8_t*>(words), 4 * kWidth, kWidth,
                                  kHeight, sys::FourCC("XRGB"),
                                  sys::geometry::Transform::identity());
    }
};

inline dez::update::CanvasPlacement wholePlacement(std::int32_t x = 0) {
    // Both rectangles have the picture's size, so nothing is scaled; x moves the second one
    // sideways.
    return {0, 0, kWidth, kHeight, x, 0, kWidth, kHeight, 0};
}

inline sys::VideoMode modeOf(std::uint16_t width, std::uint16_t height, std::int32_t depth = 32) {
    // Sets the active sizes and the depth; everything else keeps its default, so this is not a
    // full timing.
    sys::VideoMode mode;
    mode.horizontal.active = width;
    mode.vertical.active = height;
    mode.bitsPerPixel = depth;
    return mode;
}

class FakeHead : public Head {
    // Runs f under the mutex and returns its result by value, so a caller gets a copy that later
    // changes cannot touch. The mutex is not recursive: f must not call another member that locks.
    template <class F> auto locked(F f) const -> decltype(f()) {
        std::lock_guard<std::mutex> hold(mutex);
        return f();
    }

public:
    // Guards every field: the device window reads the mode on its dispatcher thread.
    mutable std::mutex mutex;
    bool monitor = true;
    sys::Edid edid;
    OutputStatus status;
    // What setMode() replaces; outputMode stays as the test set it, so the two can differ.
    sys::VideoMode currentMode = modeOf(kWidth, kHeight);
    sys::VideoMode outputMode = modeOf(kWidth, kHeight);
    bool supported = true;
    bool restricted = false;
    std::vector<sys::VideoMode> modesSet;
    // (blank, power saving) per blanking request, power saving -1 for a blank-only call.
    std::vector<std::pair<bool, int>> blanking;
    std::vector<std::uint8_t> ddcWritten;
    std::vector<std::uint8_t> ddcReply;
    std::vector<PageLayoutParameters> layouts;
    int resets = 0;

    bool isMonitorConnected() override {
        return locked([&] { return monitor; });
    }
    bool readEdid(sys::Edid& out) override {
        return locked([&] {
            out = edid;
            return edid.length() != 0;
        });
    }
    OutputTimings getVideoTimings() override {
        return locked([&] {
            OutputTimings t;
            t.timings.push_back(sys::VideoTiming(1920, 1080, 60));
            return t;
        });
    }
    OutputStatus getOutputStatus() override {
        return locked([&] { return status; });
    }
    sys::VideoMode getCurrentMode() override {
        return locked([&] { return currentMode; });
    }
    bool isModeSupported(const sys::VideoMode&) override {
        // One flag serves this and isModeWithinLimits(), so a test cannot refuse one and pass the
        // other.
        return locked([&] { return supported; });
    }
    bool isModeWithinLimits(const sys::VideoMode&) override {
        return locked([&] { return supported; });
    }
    bool setBlanking(bool blank) override {
        return locked([&] {
            // Opens a new entry; -1 stands until a setPowerSaving() call fills it in.
            blanking.push_back({blank, -1});
            return true;
        });
    }
    bool setPowerSaving(std::uint8_t level) override {
        // The level belongs to the latest blanking entry: setBlanking(true) and then
        // setPowerSaving(2) leave {true, 2}. A second level overwrites the first, and with no
        // entry yet the level is not recorded.
        return locked([&] {
            if (!blanking.empty())
                blanking.back().second = level;
            return true;
        });
    }
    void setMode(const sys::VideoMode& mode) override {
        locked([&] {
            modesSet.push_back(mode);
            currentMode = mode;
            return 0;
        });
    }
    bool setOutputConfiguration(std::uint32_t) override { return true; }
    bool isOutputRestricted() override {
        return locked([&] { return restricted; });
    }
    sys::VideoMode getOutputMode() override {
        return locked([&] { return outputMode; });
    }
    void setLayout(const PageLayoutParameters& layout) override {
        locked([&] {
            layouts.push_back(layout);
            return 0;
        });
    }
    void resetMode() override {
        locked([&] { return ++resets; });
    }
    bool read(std::uint8_t* buffer, std::size_t capacity) override {
        // All or nothing: an empty reply, or one longer than capacity, fails and leaves the buffer
        // alone. The caller is not told the length, and the reply stays for the next read.
        return locked([&] {
            if (ddcReply.empty() || ddcReply.size() > capacity)
                return false;
            std::copy(ddcReply.begin(), ddcReply.end(), buffer);
            return true;
        });
    }
    bool write(const std::uint8_t* data, std::size_t length) override {
        return locked([&] {
            // Replaces the previous bytes, so just the latest write can be checked.
            ddcWritten.assign(data, data + length);
            return true;
        });
    }
    std::uint32_t id() const override { return 0; }
    void attachOutput(Output*) override {}
    // The same values that PageDrawingDevice gives its encoder setup; setLayout() is recorded but
    // does not change them.
    PageLayoutParameters layout() override { return {2, 0x200000, 0, 0}; }
    std::uint32_t outputMaxPixelClock() override { return 0; }
    transport::Writer& streamWriter() override {
        // The return type is a reference, so there is no null to hand back.
        throw std::logic_error("the fake head has no stream writer");
    }
};

// Holds the device's writes while closed, as an adapter that stopped reading holds a head's
// writer. It lives apart from the device, so that a write held past the device's end is seen
// going on.
struct WriteGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    // Counts writes that met a closed gate; it is not lowered when they go on.
    int held = 0;
    int passed = 0;

    void close() {
        std::lock_guard<std::mutex> hold(mutex);
        closed = true;
    }
    void open() {
        std::lock_guard<std::mutex> hold(mutex);
        closed = false;
        changed.notify_all();
    }
    void pass() {
        std::unique_lock<std::mutex> hold(mutex);
        if (closed)
            ++held;
        // Wakes a test in waitFor(held) before this thread waits itself, so the test knows that a
        // write is at the gate. The wait gives up the mutex, which lets open() in, and returns at
        // once if the gate is open.
        changed.notify_all();
        changed.wait(hold, [&] { return !closed; });
    }
    void passedOne() {
        std::lock_guard<std::mutex> hold(mutex);
        ++passed;
        changed.notify_all();
    }
    // Waits (seconds at most) until the count reaches one.
    bool waitFor(const int& count) {
        std::unique_lock<std::mutex> hold(mutex);
        // count must be held or passed of this gate, which change under this mutex and with a
        // notification. False means that 20 seconds went by. Neither count is lowered by the gate,
        // so after the first held write a wait for held returns at once.
        return changed.wait_for(hold, std::chrono::seconds(20), [&] { return count > 0; });
    }
};

// The recording writer behind a gate: each room is lent once the gate lets it through.
class GatedWriter final : public encoder::IBufferSinkWriter {
public:
    GatedWriter(encoder::IBufferSinkWriter& inner, std::shared_ptr<WriteGate> gate)
        : inner_(inner), gate_(std::move(gate)) {}

    encoder::SinkBuffer acquire(std::uint64_t size, std::uint32_t blockClass,
                                std::uint32_t channel) override {
        // A reference of its own keeps the gate alive through the wait and passedOne(), even if
        // gate_ goes away meanwhile.
        const std::shared_ptr<WriteGate> gate = gate_;
        gate->pass();
        const encoder::SinkBuffer room = inner_.acquire(size, blockClass, channel);
        // Comes after the room is lent, so passed counts finished acquires, not opened gates.
        gate->passedOne();
        return room;
    }
    void commit(const encoder::SinkBuffer& buffer, std::uint32_t channel) override {
        // Not gated: a room already lent can be committed while the gate is closed.
        inner_.commit(buffer, channel);
    }
    std::int32_t endTransaction() override { return inner_.endTransaction(); }
    std::int32_t flush() override { return inner_.flush(); }
    std::int32_t asyncFlush(const encoder::FlushToken& token) override {
        return inner_.asyncFlush(token);
    }
    sys::EventTemplate<sys::AsyncFlushEvent>::Source& asyncFlushSource() override {
        return inner_.asyncFlushSource();
    }

private:
    // Not owned; it has to outlive this writer.
    encoder::IBufferSinkWriter& inner_;
    std::shared_ptr<WriteGate> gate_;
};

// A device of one head whose encoder chain is the page-drawing family's, writing into a
// recording writer the test decodes.
class PageDrawingDevice : public Device {
public:
    explicit PageDrawingDevice(std::string name = "USB_fake") : name_(std::move(name)) {}

    FakeHead fakeHead;
    encoder::test::RecordingBufferSinkWriter writer{1 << 16};
    // Shared, so a test can keep the gate and open it after the device is gone.
    std::shared_ptr<WriteGate> gate = std::make_shared<WriteGate>();
    // Declared after writer and gate because members are built in this order and it takes both; it
    // is also destroyed before them.
    GatedWriter gatedWriter{writer, gate};
    std::mutex mutex;
    std::vector<bool> ecoModes;
    std::vector<bool> suspendConditions;
    std::vector<bool> suspendBlocks;
    int panelCycles = 0;
    int setups = 0;
    // The answer of setEcoMode(); the request is recorded in ecoModes either way.
    bool ecoAccepted = false;

    Head& head(std::uint8_t) override { return fakeHead; }
    std::unique_ptr<HeadEncoderSetup>
    createHeadEncoderSetup(std::uint8_t, const sys::option::MultiOption* group) override {
        std::lock_guard<std::mutex> hold(mutex);
        ++setups;
        // A fresh chain for each call, writing into the same gated writer as the earlier ones, so
        // the recording can hold the output of several setups.
        return std::make_unique<HeadEncoderSetup>(createPexaHeadEncoderSetup(
            gatedWriter, group, 4, PageLayoutParameters(2, 0x200000, 0, 0), false));
    }
    std::uint8_t headCount() const override { return 1; }
    void reapplyOutputAssignment() override {}
    void applyOutputAssignment(std::unique_ptr<OutputAssignment>,
                               std::unique_ptr<std::vector<std::int32_t>>) override {}
    std::unique_ptr<OutputAssignment> outputAssignment() const override { return nullptr; }
    void resetStreamEndpoints() override {}
    bool familyFlag() const override { return false; }
    bool setEcoMode(bool on) override {
        std::lock_guard<std::mutex> hold(mutex);
        ecoModes.push_back(on);
        return ecoAccepted;
    }
    bool setSuspendCondition(bool condition) override {
        std::lock_guard<std::mutex> hold(mutex);
        suspendConditions.push_back(condition);
        return true;
    }
    bool setSuspendBlocked(bool blocked) override {
        std::lock_guard<std::mutex> hold(mutex);
        suspendBlocks.push_back(blocked);
        return false;
    }
    bool cyclePanelPower() override {
        std::lock_guard<std::mutex> hold(mutex);
        ++panelCycles;
        return true;
    }
    std::unique_ptr<std::vector<std::int32_t>> headValues() const override { return nullptr; }
    void processFirmwareTrace() override {}
    bool querySuspendedDevice() override { return false; }
    bool isSuspended() const override { return false; }
    void trySelectiveSuspend() override {}
    std::string name() const override { return name_; }
    void announceMonitors() override {}
    sys::VersionTriple firmwareVersion() const override { return {3, 2, 1}; }

    void raiseMonitor(const MonitorChangedEvent& event) {
        // Device is a source of more than one event type; naming the base picks the right
        // notify().
        sys::EventTemplate<MonitorChangedEvent>::Source::notify(event);
    }
    void raiseButton(const MonitorButtonEvent& event) {
        sys::EventTemplate<MonitorButtonEvent>::Source::notify(event);
    }

private:
    std::string name_;
};

// Wraps a real stream strategy: records the calls and, when told, fails a frame's start or
// reports the frame over the adapter's limits. Completions come only when the test says.
class ScriptedStream final : public encoder::VideoStreamStrategy {
public:
    struct Begin {
        std::uint32_t frame;
        std::vector<std::uint8_t> qualities;
        bool resetStore;
    };
    explicit ScriptedStream(std::unique_ptr<encoder::VideoStreamStrategy> inner)
        : inner_(std::move(inner)) {}

    std::function<void()> onBegin;
    // Completes the frame inside its end, as a frame-store head does.
    bool completeAtEnd = false;
    bool overrunNext = false;
    std::vector<Begin> begins;
    std::vector<std::pair<std::uint32_t, bool>> ends;
    int resumes = 0;
    int blanks = 0;

    void complete(std::uint32_t frame) { notify({frame}); }

    void start() override { inner_->start(); }
    void resume() override {
        ++resumes;
        inner_->resume();
    }
    void beginFrame(std::uint32_t frameId, const encoder::StreamFrameSize& size,
                    const std::vector<std::uint8_t>& qualities, bool resetStore) override {
        begins.push_back({frameId, qualities, resetStore});
        inner_->beginFrame(frameId, size, qualities, resetStore);
        // Runs once, after the real strategy has begun the frame. exchange() clears the hook
        // before the call, so a hook may install the next one without losing it.
        if (onBegin)
            std::exchange(onBegin, nullptr)();
    }
    void endFrame(std::uint32_t frameId, bool aborted) override {
        ends.push_back({frameId, aborted});
        inner_->endFrame(frameId, aborted);
        // The real result with its overrun flag replaced, not combined: overrunNext alone decides
        // it, for one frame, and is cleared on the next line.
        result_ = inner_->conformance();
        result_.overrun = std::exchange(overrunNext, false);
        // Last, so a handler that asks conformance() gets this frame's result.
        if (completeAtEnd)
            complete(frameId);
    }
    encoder::ConformanceResult conformance() const override { return result_; }
    void blank() override {
        ++blanks;
        inner_->blank();
    }

private:
    std::unique_ptr<encoder::VideoStreamStrategy> inner_;
    encoder::ConformanceResult result_;
};

class FixedQualityPolicy final : public encoder::IQualityPolicy {
public:
    // Returned by decide() whatever the input; a test may change it between frames.
    encoder::QualityDecision answer{200, 255};
    std::vector<encoder::QualityInput> inputs;
    // One list per stage, so a frame that was queued but not sent is missing from the second.
    std::vector<std::uint32_t> queued, sent, completed;

    encoder::QualityDecision decide(const encoder::QualityInput& input) override {
        inputs.push_back(input);
        return answer;
    }
    void frameQueued(std::uint32_t id, const encoder::QualityInput&,
                     const encoder::QualityDecision&) override {
        queued.push_back(id);
    }
    void frameSent(std::uint32_t id) override { sent.push_back(id); }
    void frameCompleted(std::uint32_t id) override { completed.push_back(id); }
};

// Canvas-viewer events as they arrive, from any thread.
class EventLog final : public sys::EventTemplate<dez::update::canvasViewer::Event>::Handler {
public:
    using Event = dez::update::canvasViewer::Event;
    struct Entry {
        std::int32_t kind;
        std::int32_t frame;
        std::int32_t value;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    void handle(const sys::EventTemplate<Event>::Source*, const Event& event) override {
        std::lock_guard<std::mutex> hold(mutex_);
        entries_.push_back({event.kind, event.frameNumber, event.value});
        changed_.notify_all();
    }
    std::vector<Entry> entries() const {
        // The copy is made under the lock, so a test can go through it while events still arrive.
        std::lock_guard<std::mutex> hold(mutex_);
        return entries_;
    }
    // The kinds alone, without the encoding times.
    std::vector<std::pair<std::int32_t, std::int32_t>> kinds() const {
        // Locks through entries(); holding mutex_ here as well would lock it twice on one thread.
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (const Entry& e : entries())
            out.push_back({e.kind, e.frame});
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> hold(mutex_);
        entries_.clear();
    }
    // Waits (several seconds at most) for an event of that kind and frame.
    bool waitFor(std::int32_t kind, std::int32_t frame) {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::seconds(20), [&] {
            // Searches from the first entry, so an event that arrived before the call counts too;
            // use clear() first to wait for a fresh one of the same kind and frame.
            for (const Entry& e : entries_)
                if (e.kind == kind && e.frame == frame)
                    return true;
            return false;
        });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;
};

} // namespace vx::nazo::vx3::device::test

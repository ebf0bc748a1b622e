#pragma once
// Device-window strategies for the tests: they record every call with its thread, can hold
// renders back, and answer a render at once, never, twice, or by throwing.

#include "core/dez/update/ICanvasViewer.h"
#include "core/dez/update/window/DeviceWindow.h"
#include "core/dez/update/window/DeviceWindowStrategy.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vx::dez::update::test {

enum class Answer { AtOnce, Never, Twice };

// Outlives the strategy, which its device window owns and destroys.
struct StrategyRecord {
    std::vector<std::string> calls() const;
    std::set<std::thread::id> threads() const;
    void add(const std::string& call);
    void clear();
    void setThrowing(std::set<std::string> names);
    void setAnswer(Answer kind);

    // While held, a render waits; the test lets it go.
    void hold();
    void release();
    void waitWhileHeld();
    // Waits until a render waits on the hold; false after two seconds.
    bool waitForHeldRender() const;
    // Waits until the call has been recorded; false after two seconds.
    bool waitFor(const std::string& call) const;

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<std::string> entries;
    std::set<std::thread::id> threadIds;
    bool held = false;
    int heldRenders = 0;
    Answer answer = Answer::AtOnce;
    // Names of the calls that throw ("start", "render", "setPlacement", ...).
    std::set<std::string> throwing;
};

class StrategyDouble : public DeviceWindowStrategy {
public:
    explicit StrategyDouble(StrategyRecord& record);

    void start() override;
    void stop() override;
    void setCanvasState(const sys::CompositionMap& composition) override;
    void setPlacement(const CanvasPlacement& placement) override;
    void addSurface(std::uint8_t id, const sys::Surface* surface) override;
    void removeSurface(std::uint8_t id) override;
    void render(std::uint32_t frameNumber, const sys::DamageMap& damage,
                const FrameInfo& frame) override;
    void deliverMessage(const CanvasMessage& message) override;

    // Raises an event as the strategy's encoder thread would.
    void raise(std::int32_t kind, std::int32_t frame);

private:
    void call(const std::string& name);

    StrategyRecord& record_;
};

// One adapter output as the device code builds it: a device window over a strategy double,
// started.
struct OutputDouble {
    OutputDouble();
    // Every call after start.
    std::vector<std::string> calls() const;
    bool saw(const std::string& call) const;

    StrategyRecord record;
    StrategyDouble* strategy = nullptr;
    std::unique_ptr<DeviceWindow> window;
};

// Collects canvas-viewer events with their sources.
class ViewerEventLog : public sys::EventTemplate<canvasViewer::Event>::Handler {
public:
    using Source = sys::EventTemplate<canvasViewer::Event>::Source;
    void handle(const Source* source, const canvasViewer::Event& event) override;
    std::vector<std::pair<const Source*, canvasViewer::Event>> events() const;
    // {kind, frame} of every event.
    std::vector<std::pair<std::int32_t, std::int32_t>> kinds() const;
    bool waitForCount(std::size_t count) const;
    void clear();

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<std::pair<const Source*, canvasViewer::Event>> events_;
};

} // namespace vx::dez::update::test

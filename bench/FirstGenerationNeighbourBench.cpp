// One first-generation device's frame time when a second device of the same medium never opens
// and is drawn to from its own thread, beside the same device alone: a failing neighbour must
// cost the working device nothing. The device manager's thread is a thread of the bench; in the
// case with the neighbour a probe posts a command to its queue every 5 ms and reports, as
// counters, how long the longest and the median command waited to run. The neighbour's thread
// draws and asks for its monitor every millisecond. Both cases run for the library's own
// minimum time (some 500,000 frames): a fixed count would put "/iterations:N" into the runs'
// names, and no ratio pairs them.

#include "core/legacy/links/IDeviceI2c.h"
#include "core/manager/legacy/Da2VadedaManager.h"
#include "core/manager/legacy/DeviceDraw.h"
#include "core/manager/legacy/tests/FirstGenDoubles.h"
#include "core/sys/engines/Command.h"
#include "core/sys/engines/CommandQueue.h"
#include "core/sys/properties/PropertiesRegistrar.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace vx;
using namespace vx::nazo;
using Clock = std::chrono::steady_clock;

// "USB_bad" is present and free but never opens; every other name opens a recording facade.
class NeighbourNazoManager : public NazoManager {
public:
    void start() override {}
    std::vector<AdapterInfo> listDevices(std::uint32_t) override { return {}; }
    AdapterInfo describeDevice(const std::string& name) override {
        AdapterInfo info;
        info.name = name;
        return info;
    }
    bool isPresent(const std::string&) override { return true; }
    std::unique_ptr<Nazo> openDevice(const std::string& name, bool,
                                     FacadeRemovalCallback) override {
        if (name == "USB_bad")
            throw sys::ErrorCodeException(5);
        return std::make_unique<test::RecordingFacade>(std::make_shared<test::FacadeLog>());
    }
    void closeDevice(const std::string&) override {}
};

class StampCommand : public sys::Command {
public:
    explicit StampCommand(std::promise<Clock::time_point>& ran) : ran_(ran) {}
    void execute() override { ran_.set_value(Clock::now()); }

private:
    std::promise<Clock::time_point>& ran_;
};

// The component on a device-manager thread of its own, with one working device and, when asked,
// the failing one.
class Bench {
public:
    explicit Bench(bool withNeighbour) {
        std::promise<void> opened;
        deviceManager_ = std::thread([&] {
            auto component = Da2VadedaManagerFactory(nullptr, locked_).create(manager_, *queue_);
            good_ = component->openDevice({"USB_good", 0}, {}, false);
            if (withNeighbour)
                bad_ = component->openDevice({"USB_bad", 0}, {}, false);
            opened.set_value();
            while (!finished_) {
                queue_->getWaitable().wait(2000);
                queue_->runAll();
                component->service();
            }
            good_.reset();
            bad_.reset();
            queue_->runAll();
            component.reset();
        });
        opened.get_future().wait();
        if (!withNeighbour)
            return;
        neighbour_ = std::thread([this] {
            auto& draw = dynamic_cast<DeviceDraw&>(*bad_);
            while (!stopped_) {
                draw.fillRect({0, 0, 8, 8}, 0xFF);
                draw.syncDrawing(false, true);
                std::vector<std::uint8_t> bytes(4);
                dynamic_cast<IDeviceI2c&>(*bad_).readI2c(0x50, bytes);
                // A drawing thread draws a frame at a time, it does not spin.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        probe_ = std::thread([this] {
            while (!stopped_) {
                std::promise<Clock::time_point> ran;
                const Clock::time_point posted = Clock::now();
                queue_->post(std::make_shared<StampCommand>(ran));
                const auto waited = ran.get_future().get() - posted;
                answers_.push_back(std::chrono::duration<double, std::milli>(waited).count());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }

    ~Bench() {
        stopped_ = true;
        if (neighbour_.joinable())
            neighbour_.join();
        if (probe_.joinable())
            probe_.join();
        finished_ = true;
        deviceManager_.join();
    }

    void frame(std::uint32_t colour) {
        auto& draw = dynamic_cast<DeviceDraw&>(*good_);
        draw.fillRect({0, 0, 8, 8}, colour);
        draw.syncDrawing(false, true);
    }

    // The longest and the median wait of the probe's commands, in milliseconds; call after the
    // probe has stopped.
    std::vector<double> answersSorted() {
        stopped_ = true;
        if (probe_.joinable())
            probe_.join();
        std::sort(answers_.begin(), answers_.end());
        return answers_;
    }

private:
    NeighbourNazoManager manager_;
    test::NoRegistrar registrar_;
    sys::properties::ThreadSafePropertiesRegistrar locked_{{}, &registrar_};
    std::unique_ptr<sys::CommandQueue> queue_ = sys::CommandQueue::create("DeviceManager");
    std::shared_ptr<NazoControl> good_;
    std::shared_ptr<NazoControl> bad_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> stopped_{false};
    std::vector<double> answers_;
    std::thread deviceManager_;
    std::thread neighbour_;
    std::thread probe_;
};

void runFrames(benchmark::State& state, bool withNeighbour) {
    Bench bench(withNeighbour);
    std::uint32_t colour = 0;
    for (auto _ : state)
        bench.frame(++colour);
    if (!withNeighbour)
        return;
    const std::vector<double> answers = bench.answersSorted();
    if (answers.empty())
        return;
    state.counters["answer_max_ms"] = answers.back();
    state.counters["answer_median_ms"] = answers[answers.size() / 2];
}

void FirstGenerationFailingNeighbour_ours(benchmark::State& state) {
    runFrames(state, true);
}
BENCHMARK(FirstGenerationFailingNeighbour_ours)
    ->Name("FirstGenerationFailingNeighbour/ours")
    ->UseRealTime();

void FirstGenerationFailingNeighbour_reference(benchmark::State& state) {
    runFrames(state, false);
}
BENCHMARK(FirstGenerationFailingNeighbour_reference)
    ->Name("FirstGenerationFailingNeighbour/reference")
    ->UseRealTime();

} // namespace

#pragma once
// What the end-to-end tests of first-generation devices share: waiting for a condition, the
// availability announcements the device manager raised, and one frame presented through a
// control's device window as the viewers present it.

#include "core/dez/update/ICanvasViewer.h"
#include "core/manager/controller/DeviceManager.h"
#include "core/pixel/surface/SurfaceFactory.h"
#include "core/viewer/device/NazoControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vx::nazo::test {

template <class Condition> bool within(std::chrono::seconds limit, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Every availability event as "kind id", in the order raised.
class Availability : public sys::EventTemplate<NazoAvailabilityEvent>::Handler {
public:
    void handle(const sys::EventTemplate<NazoAvailabilityEvent>::Source*,
                const NazoAvailabilityEvent& event) override {
        std::lock_guard guard(lock_);
        events_.push_back(std::to_string(event.kind) + " " + event.id);
    }
    std::vector<std::string> seen() {
        std::lock_guard guard(lock_);
        return events_;
    }
    std::size_t count(const std::string& event) {
        const auto all = seen();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), event));
    }
    // The id of the first display announced available, empty before one is.
    std::string firstAvailable() {
        for (const std::string& event : seen())
            if (event.rfind("1 ", 0) == 0)
                return event.substr(2);
        return {};
    }

private:
    std::mutex lock_;
    std::vector<std::string> events_;
};

// A picture of the given size whose every sample differs from its neighbours.
inline std::vector<std::uint16_t> testPicture(int width, int height) {
    std::vector<std::uint16_t> picture(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint16_t>((i % width) * 37 + (i / width) * 101);
    return picture;
}

// A surface over the caller's 16-bit picture, which must outlive it.
inline std::unique_ptr<sys::Surface> pictureSurface(const std::vector<std::uint16_t>& picture,
                                                    int width, int height) {
    return sys::createSurface(reinterpret_cast<const std::uint8_t*>(picture.data()), width * 2,
                              width, height, sys::FourCC("NM16"),
                              sys::geometry::Transform::identity());
}

// Puts the surface on the whole canvas of the control's window as frame 1 and waits until the
// window reports the frame done. The window keeps the surface: it must outlive the control.
inline void presentFrame(viewer::nazo::NazoControl& control, const sys::Surface& surface, int width,
                         int height) {
    struct FramesDone : sys::EventTemplate<dez::update::canvasViewer::Event>::Handler {
        void handle(const sys::EventTemplate<dez::update::canvasViewer::Event>::Source*,
                    const dez::update::canvasViewer::Event& event) override {
            if (event.kind == dez::update::canvasViewer::Event::FrameDone)
                done = event.frameNumber;
        }
        std::atomic<std::int32_t> done{-1};
    } frames;
    dez::update::ICanvasViewer& window = control.getDeviceWindow();
    EXPECT_EQ(&window, &control.getDeviceWindow()) << "one window per control";
    sys::EventTemplate<dez::update::canvasViewer::Event>::Listen listen(&frames, &window);
    dez::update::CanvasPlacement placement;
    placement.canvasWidth = placement.deviceWidth = width;
    placement.canvasHeight = placement.deviceHeight = height;
    ASSERT_TRUE(window.setPlacement(placement));
    sys::CompositionMap composition;
    composition.reset({0, 0, width, height}, 0);
    ASSERT_TRUE(window.setCanvasState(composition));
    ASSERT_TRUE(window.addSurface(0, &surface));
    sys::DamageMap damage;
    damage.reset({0, 0, width, height}, {2, 0, 0});
    ASSERT_TRUE(window.render(1, damage, {}));
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return frames.done.load() == 1; }))
        << "frame 1 is done";
}

} // namespace vx::nazo::test

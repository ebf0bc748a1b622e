#pragma once
// The world of the entry tests: the core's entry linked into the test program and driven by the
// test host exactly as the host driver process drives the library, with virtual displays that
// the tests register in the director's place.

#include "core/entry/Muxcore.h"
#include "core/entry/desktop/IVirtualDisplay.h"
#include "tools/vxhost/CoreLibrary.h"
#include "tools/vxhost/Host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vx::tk::test {

// A virtual display that records what it is asked and raises the events a test tells it to.
class FakeDisplay : public posixvxm::IVirtualDisplay {
public:
    using Source = sys::EventTemplate<posixvxm::VirtualDisplayEvent>::Source;

    Source& getEventSource() override { return source_; }
    dez::IConfigurableSource& getSource() override;
    void getEdid(sys::Edid& edid) override { edid = edid_; }
    void setMode(const sys::DisplayMode& mode) override;
    sys::DisplayMode getMode() override { return mode_; }
    sys::DisplayModes getModes() override { return modes_; }
    void setRotation(sys::geometry::Rotation) override {}
    void addSurface(std::uint64_t buffer, std::uint32_t surfaceId, std::uint32_t width,
                    std::uint32_t height, std::int32_t pitch, bool topDown) override;
    void removeSurface(std::uint32_t surfaceId) override;
    void flush() override { record("flush"); }
    void presentDirtyRects(std::uint32_t bufferIndex, const posixvxm::DirtyRects& rects) override;
    void setStateOff() override { record("off"); }
    bool isRunning() override { return running.load(); }
    void setStateOn() override { record("on"); }
    posixvxm::DisplayDeviceInfo getDeviceInfo() override { return info_; }

    // Raises an event of the kind for the target; kind 6 carries the output kind.
    void raise(std::int32_t kind, std::uint32_t target, std::uint32_t outputKind = 0);

    std::vector<std::string> calls() const;
    std::vector<std::pair<std::uint32_t, posixvxm::DirtyRects>> presented() const;
    std::size_t handlerCount() const { return source_.handlerCount(); }

    posixvxm::DisplayDeviceInfo info_;
    sys::Edid edid_;
    sys::DisplayModes modes_;
    sys::DisplayMode mode_;
    std::atomic<bool> running{true};

private:
    void record(const std::string& call);

    Source source_;
    mutable std::mutex lock_;
    std::vector<std::string> calls_;
    std::vector<std::pair<std::uint32_t, posixvxm::DirtyRects>> presented_;
};

// Initialises the linked core in SetUp and unloads it in TearDown; displays a test added are
// removed before the unload.
class EntryTest : public ::testing::Test {
protected:
    EntryTest();
    void SetUp() override;
    void TearDown() override;

    const _MUXCOREDDI_ENTRY& entry() const { return host_.entry(); }
    // Registers the display under the target, as the director's source provider does.
    void addDisplay(FakeDisplay& display, std::uint32_t target);
    void removeDisplay(FakeDisplay& display);
    void removeAddedDisplays();

    host::CoreLibrary core_{muxcoreInitialize, muxcoreUnload};
    host::Host host_{core_};

private:
    std::vector<FakeDisplay*> added_;
};

} // namespace vx::tk::test

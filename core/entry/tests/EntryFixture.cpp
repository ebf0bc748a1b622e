/*
 * Supplies the entry tests with a recording display and with the start and stop of the core around
 * each test. Requests such as mode and surface changes become text lines, and presented rectangles
 * are stored with their buffer index; one mutex guards both lists, and readers get copies. The
 * fixture starts the core before the test body. Afterwards it takes out the displays it still
 * remembers, and only then unloads the core.
 */
#include "core/entry/tests/EntryFixture.h"

#include "core/entry/desktop/VxidDesktopManagerImpl.h"
#include "core/sys/tests/engines/EngineTestSupport.h"
#include "tools/vxhost/HostMonitors.h"

#include <algorithm>
#include <stdexcept>

namespace vx::tk::test {

using WindowsDrivers::IndirectDisplay::VxidDesktopManagerImpl;

dez::IConfigurableSource& FakeDisplay::getSource() {
    throw std::logic_error("the fake display has no source");
}

void FakeDisplay::setMode(const sys::DisplayMode& mode) {
    mode_ = mode;
    record("mode " + sys::DisplayMode::toString(mode));
}

void FakeDisplay::addSurface(std::uint64_t buffer, std::uint32_t surfaceId, std::uint32_t width,
                             std::uint32_t height, std::int32_t pitch, bool topDown) {
    record("add " + std::to_string(buffer) + " " + std::to_string(surfaceId) + " " +
           std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(pitch) +
           (topDown ? " top-down" : " bottom-up"));
}

void FakeDisplay::removeSurface(std::uint32_t surfaceId) {
    record("remove " + std::to_string(surfaceId));
}

void FakeDisplay::presentDirtyRects(std::uint32_t bufferIndex, const posixvxm::DirtyRects& rects) {
    std::lock_guard guard(lock_);
    presented_.emplace_back(bufferIndex, rects);
}

void FakeDisplay::raise(std::int32_t kind, std::uint32_t target, std::uint32_t outputKind) {
    posixvxm::VirtualDisplayEvent event;
    event.kind = kind;
    event.target = target;
    // Lays the value out lowest byte first, whatever the byte order of the machine: 0x0102 becomes
    // 02 01 00 00. For other kinds outputKind is ignored.
    if (kind == posixvxm::VirtualDisplayEvent::ConnectionValue) {
        for (int i = 0; i < 4; ++i)
            event.connection[static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(outputKind >> (8 * i));
    }
    source_.notify(event);
}

std::vector<std::string> FakeDisplay::calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

std::vector<std::pair<std::uint32_t, posixvxm::DirtyRects>> FakeDisplay::presented() const {
    std::lock_guard guard(lock_);
    return presented_;
}

void FakeDisplay::record(const std::string& call) {
    std::lock_guard guard(lock_);
    calls_.push_back(call);
}

EntryTest::EntryTest() = default;

void EntryTest::SetUp() {
    host::HostMonitors::instance().clear();
    sys::test::clearLines();
    ASSERT_EQ(host_.initialize(), 0);
}

void EntryTest::TearDown() {
    removeAddedDisplays();
    EXPECT_EQ(host_.unload(), 0);
}

void EntryTest::removeAddedDisplays() {
    // Walks a copy, because removeDisplay erases from added_ and would invalidate the iterators of
    // a loop over the list itself.
    for (FakeDisplay* display : std::vector<FakeDisplay*>(added_))
        removeDisplay(*display);
}

void EntryTest::addDisplay(FakeDisplay& display, std::uint32_t target) {
    EXPECT_TRUE(VxidDesktopManagerImpl::instance().displayAdded(&display, target));
    // A display added under a second target is listed once, so TearDown removes it once. It is
    // listed even when the registration above was refused, since EXPECT_TRUE does not leave the
    // function.
    if (std::find(added_.begin(), added_.end(), &display) == added_.end())
        added_.push_back(&display);
}

void EntryTest::removeDisplay(FakeDisplay& display) {
    VxidDesktopManagerImpl::instance().displayRemoved(&display);
    added_.erase(std::remove(added_.begin(), added_.end(), &display), added_.end());
}

} // namespace vx::tk::test

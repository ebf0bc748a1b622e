/*
 * Paces frames between the host and the virtual displays. The host's calls find a record by
 * target, keep a shared pointer to it while they work, and pass the request to the display. A
 * frame goes round in a circle: acquireBuffer waits on the ready flag, presentBuffer lowers it and
 * switches the buffer index, and the display's DrawNext event raises it again. Events from the
 * display also trigger the announcement to the host and store the connection value it uses. A
 * display has to be added before its calls and events find a record, and removal ends only when
 * the last holder has let go of that record.
 */
#include "core/entry/desktop/VxidDesktopManagerImpl.h"

#include "core/entry/LoadTimeObjects.h"
#include "core/entry/VxidPosixVxm.h"
#include "core/entry/desktop/OutputTechnology.h"
#include "core/platform/usb/BusVxid.h"
#include "core/sys/assert/Assert.h"

#include <algorithm>
#include <cstring>

namespace vx::tk::WindowsDrivers::IndirectDisplay {

namespace Logger = sys::Logger;
using posixvxm::IVirtualDisplay;
using posixvxm::VirtualDisplayEvent;

namespace desktop_manager {
// How long acquireBuffer waits for the ready flag.
constexpr std::uint32_t AcquireWaitMicroseconds = 1000000;
} // namespace desktop_manager

// The first check takes no lock, so once the manager exists a call costs one atomic load. Threads
// that arrive earlier queue on the lock, and the static local makes them all end up with the same
// object.
VxidDesktopManagerImpl& VxidDesktopManagerImpl::instance() {
    static std::atomic<VxidDesktopManagerImpl*> cached{nullptr};
    VxidDesktopManagerImpl* existing = cached.load();
    if (existing != nullptr)
        return *existing;
    sys::ScopedLock lock(desktopManagerLock());
    static VxidDesktopManagerImpl manager;
    cached.store(&manager);
    return manager;
}

VxidDesktopManagerImpl::VxidDesktopManagerImpl() : Logged("VxidDesktopManagerImpl") {}

VxidDesktopManagerImpl::~VxidDesktopManagerImpl() {
    if (!displays_.empty())
        VX_ASSERT_FAILED("no display registered when the desktop manager ends");
}

// Handles a new display, a repeated one and a moved one. For example, a display held at target 1
// and added at target 2 loses record 1, counts as known and is not subscribed a second time. Each
// addition builds a fresh record, so the buffer index starts at 0 and the connection value at zero
// even when the same display comes back.
bool VxidDesktopManagerImpl::displayAdded(IVirtualDisplay* display, std::uint32_t target) {
    VX_LOG(Logger::Verbose) << "display added: target " << target;
    std::shared_ptr<DisplayBlob> replaced;
    bool known = false;
    // Resolved before the manager lock is taken, because it calls into the display and the bus.
    const std::weak_ptr<sys::usb::DeviceVxid> device = deviceOf(*display, target);
    {
        sys::ScopedLock lock(lock_);
        // A display has one target: added under another, it moves there.
        for (auto at = displays_.begin(); at != displays_.end();) {
            if (at->second->display() == display && at->first != target) {
                VX_LOG(Logger::Warn)
                    << "display of target " << at->first << " moves to target " << target;
                at = displays_.erase(at);
                known = true;
            } else {
                ++at;
            }
        }
        // A new target gets an empty slot here, which leaves the replaced record null. An old
        // record is moved out to a variable that outlives the lock scope, so this method's
        // reference to it is dropped only after the lock is released.
        auto& slot = displays_[target];
        replaced = std::move(slot);
        slot = std::make_shared<DisplayBlob>(target, display, device);
        known = known || (replaced && replaced->display() == display);
    }
    // Both outside the manager lock: a source raises its events under its own lock into
    // handleVirtualDisplayEvent, which takes the manager lock, so the manager lock is never held
    // while a source's lock is taken.
    if (!known)
        subscribe(&display->getEventSource());
    // When the same display is added again under its target, this must not run: it would cut off
    // the events of the display just registered.
    if (replaced && replaced->display() != display) {
        VX_LOG(Logger::Warn) << "target " << target << " had another display: its record is "
                             << "released and its events left";
        unsubscribe(&replaced->display()->getEventSource());
    }
    return true;
}

// The result is weak, so a record does not keep the bus device alive. An expired one is stored as
// it is; the record then has no host handle, and announce and tellDeparture leave the host alone.
std::weak_ptr<sys::usb::DeviceVxid> VxidDesktopManagerImpl::deviceOf(IVirtualDisplay& display,
                                                                     std::uint32_t target) {
    const posixvxm::DisplayDeviceInfo info = display.getDeviceInfo();
    sys::usb::BusVxid& bus = sys::usb::BusVxid::instance();
    if (info.arrival.empty())
        return bus.findDevice(info.devicePath);
    std::weak_ptr<sys::usb::DeviceVxid> device = bus.findDevice(info.arrival);
    if (device.expired()) {
        // Its viewer was paired just before the adapter left; a device of the same name on the
        // bus now is a later arrival, with displays of its own.
        VX_LOG(Logger::Debug) << "display " << target << " of " << info.devicePath
                              << " comes from an arrival that has left: it is not announced";
    }
    return device;
}

// The order matters: the record leaves the map first so that no new operation can find it, then
// its events and waiters are ended, then the host is told, and only then does the method wait for
// operations already under way. A display that is not registered ends the call early.
void VxidDesktopManagerImpl::displayRemoved(IVirtualDisplay* display) {
    VX_LOG(Logger::Verbose) << "display removed";
    std::shared_ptr<DisplayBlob> blob;
    {
        // Held over both lookup and erasure, so that no other thread can replace the record in
        // between. The lookup takes the same lock again, so this relies on the critical section
        // being re-entrant for its own thread.
        sys::ScopedLock lock(lock_);
        blob = findDisplayByVirtualDisplay(display);
        if (!blob)
            return;
        displays_.erase(blob->target());
    }
    unsubscribe(&display->getEventSource());
    // Wakes a host thread waiting in acquireBuffer. That thread holds a reference to the record,
    // so without this the wait below could last until its one-second timeout.
    blob->readyFlag().raise();

    tellDeparture(*blob);
    const std::uint32_t target = blob->target();

    auto released = std::make_shared<sys::Flag>(false, true);
    // The flag must be in place before this method drops its own reference. If that were the last
    // one, the record would otherwise be destroyed with no flag to raise, and the wait below would
    // never end.
    blob->setReleaseFlag(released);
    blob.reset();
    // Has no time limit. If no operation holds the record, the reset above has already destroyed
    // it and raised the flag, so this returns at once.
    released->getWaitable().wait(sys::WaitForever);
    VX_LOG(Logger::Debug) << "display " << target << " released";
}

// Reached from a removal and from a present on a display whose thread has ended; whichever comes
// first does the work. The record is marked before the other checks, so a departure that could not
// be told for lack of a device or host entry is not tried again later.
void VxidDesktopManagerImpl::tellDeparture(DisplayBlob& blob) {
    if (!blob.markDeparted())
        return;
    const std::uint32_t target = blob.target();
    // A copy of the table, so the host is called below without the entries lock held.
    const _MUXCOREDDI_MONITOR host = hostEntries();
    void* hostDevice = blob.hostDevice();
    if (hostDevice == nullptr) {
        // Its display came from a device the bus knew, so the host removed that device itself
        // and knows that the display went with it (a device of the same name that arrived since
        // is another one).
        VX_LOG(Logger::Debug) << "no host device for display " << target
                              << ": its device has left, the host is not told of its departure";
    } else if (host.pfnMonitorDeparted == nullptr) {
        VX_LOG(Logger::Error) << "the host gave no monitor entries: display " << target
                              << " departs untold";
    } else {
        VX_LOG(Logger::Info) << "monitor " << target << " departed";
        host.pfnMonitorDeparted(hostDevice, target);
    }
}

// The table is copied, so the caller's need not stay alive. Null clears all entries, after which
// announcements and departures are only logged. A call that took its copy earlier still uses the
// old entries.
void VxidDesktopManagerImpl::setHostCallbacks(const _MUXCOREDDI_MONITOR* entries) {
    std::lock_guard guard(hostEntriesLock_);
    host_ = entries != nullptr ? *entries : _MUXCOREDDI_MONITOR{};
}

_MUXCOREDDI_MONITOR VxidDesktopManagerImpl::hostEntries() const {
    std::lock_guard guard(hostEntriesLock_);
    return host_;
}

// Has the same effect on the flag as a DrawNext event, but comes from the host's side; it lets a
// waiting acquireBuffer go on.
std::int32_t VxidDesktopManagerImpl::setDisplayReady(std::uint32_t target) {
    const std::shared_ptr<DisplayBlob> blob = findDisplay(target);
    if (!blob)
        return HresultInvalidArgument;
    VX_LOG(Logger::Verbose) << "display " << target << " ready";
    blob->readyFlag().raise();
    return HresultOk;
}

// For a registered target the index is written even when the wait times out and the call fails;
// for an unknown target it is left untouched. Within one record only presentBuffer changes the
// index, so two acquires with no present in between name the same buffer.
std::int32_t VxidDesktopManagerImpl::acquireBuffer(std::uint32_t target,
                                                   std::uint32_t* bufferIndex) {
    VX_LOG(Logger::Debug) << "acquire buffer of display " << target;
    const std::shared_ptr<DisplayBlob> blob = findDisplay(target);
    if (!blob)
        return HresultInvalidArgument;
    *bufferIndex = static_cast<std::uint32_t>(blob->bufferIndex().load());
    const bool ready =
        blob->readyFlag().getWaitable().wait(desktop_manager::AcquireWaitMicroseconds);
    VX_LOG(Logger::Debug) << "display " << target << (ready ? " ready" : " not ready in 1 s")
                          << ", buffer " << *bufferIndex;
    return ready ? HresultOk : HresultFail;
}

// Hands a drawn buffer to the display and switches the host to the other one: with index 0 stored,
// presenting buffer 0 makes 1 - 0 = 1 the next, and presenting buffer 1 then brings back 0. A
// different index from the caller is only logged; the display gets the caller's index, while the
// switch starts from the stored one.
void VxidDesktopManagerImpl::presentBuffer(std::uint32_t target, std::uint32_t bufferIndex,
                                           posixvxm::DirtyRects rects) {
    VX_LOG(Logger::Debug) << "present buffer " << bufferIndex << " of display " << target << ", "
                          << rects.size() << " rectangles";
    const std::shared_ptr<DisplayBlob> blob = findDisplay(target);
    if (!blob)
        return;
    const std::int32_t current = blob->bufferIndex().load();
    if (static_cast<std::uint32_t>(current) != bufferIndex)
        VX_LOG(Logger::Error) << "display " << target << " presents buffer " << bufferIndex
                              << " while buffer " << current << " was acquired";
    if (!blob->display()->isRunning()) {
        // Every later present would fail the same way: the host is told the monitor left, and
        // the record goes with the display's removal.
        VX_LOG(Logger::Error) << "display " << target
                              << " takes no frames: its thread has ended; it is withdrawn";
        // The record stays in the map until displayRemoved, whose own departure call then does
        // nothing.
        tellDeparture(*blob);
        return;
    }
    // Lowered before the frame is handed over, because the display may raise DrawNext before
    // presentDirtyRects returns. Lowering it afterwards would wipe out that signal and the next
    // acquire would time out.
    blob->readyFlag().lower();
    const std::int32_t next = 1 - current;
    // Stored before the hand-over too, so that an acquire made after the display's DrawNext reads
    // the new index.
    blob->bufferIndex().store(next);
    VX_LOG(Logger::Verbose) << "display " << target << " draws into buffer " << next << " next";
    blob->display()->presentDirtyRects(bufferIndex, rects);
}

void VxidDesktopManagerImpl::assignSurface(std::uint32_t target, void* surface,
                                           std::uint32_t surfaceId, std::uint32_t width,
                                           std::uint32_t height, std::uint32_t pitch) {
    VX_LOG(Logger::Verbose) << "assign surface " << surfaceId << " to display " << target;
    const std::shared_ptr<DisplayBlob> blob = findDisplay(target);
    if (!blob)
        return;
    // Removed first so that an id assigned again replaces its earlier surface. This also runs for
    // an id used for the first time, so a display has to accept the removal of an id it does not
    // hold.
    blob->display()->removeSurface(surfaceId);
    blob->display()->addSurface(reinterpret_cast<std::uintptr_t>(surface), surfaceId, width, height,
                                static_cast<std::int32_t>(pitch), true);
}

void VxidDesktopManagerImpl::releaseSurface(std::uint32_t target, std::uint32_t surfaceId) {
    VX_LOG(Logger::Debug) << "release surface " << surfaceId << " of display " << target;
    if (const std::shared_ptr<DisplayBlob> blob = findDisplay(target))
        blob->display()->removeSurface(surfaceId);
}

void VxidDesktopManagerImpl::flush(std::uint32_t target) {
    VX_LOG(Logger::Debug) << "flush display " << target;
    if (const std::shared_ptr<DisplayBlob> blob = findDisplay(target))
        blob->display()->flush();
}

// The mode must not be null; it is read without a check.
void VxidDesktopManagerImpl::setMode(std::uint32_t target, const sys::DisplayMode* mode) {
    VX_LOG(Logger::Verbose) << "set mode " << *mode << " of display " << target;
    if (const std::shared_ptr<DisplayBlob> blob = findDisplay(target)) {
        // The mode is set before the display is switched on, so it comes on with the new mode.
        // This also switches on a display that setDisplayState had turned off.
        blob->display()->setMode(*mode);
        blob->display()->setStateOn();
    }
}

// Meant for two calls: a null buffer yields the length in size, then a real buffer receives the
// bytes. The size pointer is needed both times. An unknown target leaves size and buffer
// untouched, so the caller should preset size.
void VxidDesktopManagerImpl::getEdid(std::uint32_t target, std::uint32_t* size,
                                     std::uint8_t* buffer) {
    VX_LOG(Logger::Verbose) << "EDID of display " << target;
    const std::shared_ptr<DisplayBlob> blob = findDisplay(target);
    if (!blob)
        return;
    sys::Edid edid;
    blob->display()->getEdid(edid);
    const std::uint32_t length = std::min<std::uint32_t>(edid.length(), sys::edidCapacity);
    if (buffer == nullptr) {
        *size = length;
        return;
    }
    // Copies no more than the caller has room for: with a 256-byte EDID and a size of 128, the
    // first 128 bytes are copied. The size is not updated here, so a shortened copy is not
    // reported.
    std::memcpy(buffer, edid.bytes().data(), std::min(length, *size));
}

// An unknown target gives an empty list, which differs from a display without modes only by the
// error line in the log.
sys::DisplayModes VxidDesktopManagerImpl::getModes(std::uint32_t target) {
    VX_LOG(Logger::Verbose) << "modes of display " << target;
    const std::shared_ptr<DisplayBlob> blob = findDisplay(target);
    if (!blob)
        return {};
    return blob->display()->getModes();
}

void VxidDesktopManagerImpl::setDisplayState(std::uint32_t target, bool on) {
    VX_LOG(Logger::Verbose) << "display " << target << (on ? " on" : " off");
    const std::shared_ptr<DisplayBlob> blob = findDisplay(target);
    if (!blob)
        return;
    if (on)
        blob->display()->setStateOn();
    else
        blob->display()->setStateOff();
}

// The logged value goes into the log line only and has no effect on the transfer.
bool VxidDesktopManagerImpl::ddcWrite(std::uint32_t target, std::uint32_t logged,
                                      std::uint32_t size, std::uint8_t* buffer) {
    VX_LOG(Logger::Verbose) << "DDC write of " << size << " bytes to display " << target << " ("
                            << logged << ")";
    return ddc(true, target, size, buffer);
}

bool VxidDesktopManagerImpl::ddcRead(std::uint32_t target, std::uint32_t logged, std::uint32_t size,
                                     std::uint8_t* buffer) {
    VX_LOG(Logger::Verbose) << "DDC read of " << size << " bytes from display " << target << " ("
                            << logged << ")";
    return ddc(false, target, size, buffer);
}

// The common path of both directions. False covers every failure: an empty request, an unknown
// target, no director or DDC manager, and a transfer the manager refused. The local record
// reference makes a removal of the display wait until the transfer is over.
bool VxidDesktopManagerImpl::ddc(bool write, std::uint32_t target, std::uint32_t size,
                                 std::uint8_t* buffer) {
    if (size == 0 || buffer == nullptr)
        return false;
    const std::shared_ptr<DisplayBlob> blob = findDisplay(target);
    if (!blob)
        return false;
    // Fetched anew for each transfer, since there may be no director at the moment.
    posixvxm::Director* director = VxidPosixVxm::instance().getDirector();
    posixvxm::DDCManager* manager = director != nullptr ? director->getDdcManager() : nullptr;
    if (manager == nullptr) {
        VX_LOG(Logger::Error) << "no DDC manager: the core has no running director";
        return false;
    }
    return write ? manager->write(*blob->display(), buffer, size)
                 : manager->read(*blob->display(), buffer, size);
}

// The source is not needed, because the event carries the target that leads to the record.
void VxidDesktopManagerImpl::handle(const EventSource*, const VirtualDisplayEvent& event) {
    handleVirtualDisplayEvent(event);
}

// Runs on the thread that raises the event, so slow work here holds up the display. Events for a
// target without a record are dropped after the lookup's error line.
void VxidDesktopManagerImpl::handleVirtualDisplayEvent(const VirtualDisplayEvent& event) {
    switch (event.kind) {
    case VirtualDisplayEvent::Announce: {
        VX_LOG(Logger::Verbose) << "display " << event.target << " can be announced";
        if (const std::shared_ptr<DisplayBlob> blob = findDisplay(event.target))
            announce(*blob);
        return;
    }
    case 2:
    case VirtualDisplayEvent::FrameTaken:
    case VirtualDisplayEvent::BufferReusable:
        VX_LOG(Logger::Verbose) << "display " << event.target << " event " << event.kind
                                << ", value " << event.value;
        return;
    case VirtualDisplayEvent::DrawNext: {
        VX_LOG(Logger::Verbose) << "display " << event.target << " consumed its frame";
        if (const std::shared_ptr<DisplayBlob> blob = findDisplay(event.target)) {
            VX_LOG(Logger::Verbose) << "display " << event.target << " ready";
            blob->readyFlag().raise();
        }
        return;
    }
    // Only stored here. announce reads it later, so it has to arrive before the Announce event to
    // affect the reported technology.
    case VirtualDisplayEvent::ConnectionValue: {
        VX_LOG(Logger::Verbose) << "display " << event.target << " connection value";
        if (const std::shared_ptr<DisplayBlob> blob = findDisplay(event.target))
            blob->setConnectionValue(event.connection);
        return;
    }
    default:
        return;
    }
}

// Tells the host of the monitor in two calls, announcement first and arrival second, once the
// device, the output index and the host entries have all been checked.
void VxidDesktopManagerImpl::announce(DisplayBlob& blob) {
    const posixvxm::DisplayDeviceInfo info = blob.display()->getDeviceInfo();
    void* hostDevice = blob.hostDevice();
    if (hostDevice == nullptr) {
        // Announced late, after its adapter had left (the adapter may be back already, as a
        // device of its own whose displays are announced by themselves).
        VX_LOG(Logger::Info) << "display " << blob.target() << " of " << info.devicePath
                             << " is not announced: its device is not on the bus";
        return;
    }
    // Also protects the cast to unsigned below, where -1 would turn into output 4294967295.
    if (info.outputIndex < 0) {
        VX_LOG(Logger::Error) << "display " << blob.target() << " of " << info.devicePath
                              << " names no output of its adapter: it is not announced";
        return;
    }
    const _MUXCOREDDI_MONITOR host = hostEntries();
    // Both entries are required before the first call, so a monitor is not announced when its
    // arrival could not be reported.
    if (host.pfnAnnounceMonitor == nullptr || host.pfnMonitorArrived == nullptr) {
        VX_LOG(Logger::Error) << "the host gave no monitor entries: display " << blob.target()
                              << " is not announced";
        return;
    }
    // A first byte of zero replaces all three: {0, 2, 3} becomes {1, 1, 1}, while {2, 0, 0} is
    // passed unchanged. The host gets a pointer to this local copy, which is valid only until this
    // method returns.
    std::array<std::uint8_t, 3> descriptor = info.descriptor;
    if (descriptor[0] == 0)
        descriptor = {1, 1, 1};
    VX_LOG(Logger::Info) << "announcing monitor " << blob.target() << " (value "
                         << info.announcementValue << ")";
    host.pfnAnnounceMonitor(hostDevice, info.announcementValue, descriptor.data());

    const std::array<std::uint8_t, 16> connection = blob.connectionValue();
    // The first four bytes are read as a number in the machine's byte order. Kind 5 gives
    // technology 10; with no connection value stored, the kind is 0 and the technology 0.
    std::uint32_t outputKind = 0;
    std::memcpy(&outputKind, connection.data(), sizeof(outputKind));
    const std::uint32_t technology = outputTechnologyCode(outputKind);
    VX_LOG(Logger::Info) << "monitor " << blob.target() << " arrived at output " << info.outputIndex
                         << ", technology " << technology;
    host.pfnMonitorArrived(hostDevice, blob.target(), static_cast<std::uint32_t>(info.outputIndex),
                           technology);
}

std::shared_ptr<VxidDesktopManagerImpl::DisplayBlob>
VxidDesktopManagerImpl::findDisplay(std::uint32_t target) {
    {
        sys::ScopedLock lock(lock_);
        // Uses find, because indexing the map would create an empty record for an unknown target.
        // The shared pointer is copied while the lock is still held, so a removal cannot destroy
        // the record before the caller has its reference.
        const auto found = displays_.find(target);
        if (found != displays_.end())
            return found->second;
    }
    VX_LOG(Logger::Error) << "display target " << target << " is not registered";
    return nullptr;
}

std::shared_ptr<VxidDesktopManagerImpl::DisplayBlob>
VxidDesktopManagerImpl::findDisplayByVirtualDisplay(IVirtualDisplay* display) {
    {
        sys::ScopedLock lock(lock_);
        // A linear search, as the map is keyed by target. Records are never null here, because
        // displayAdded fills a new slot under the same lock hold, and a display has at most one
        // record, because displayAdded erases those under other targets.
        for (const auto& [target, blob] : displays_) {
            if (blob->display() == display)
                return blob;
        }
    }
    VX_LOG(Logger::Error) << "the display is not registered";
    return nullptr;
}

std::size_t VxidDesktopManagerImpl::displayCount() const {
    sys::ScopedLock lock(lock_);
    return displays_.size();
}

} // namespace vx::tk::WindowsDrivers::IndirectDisplay

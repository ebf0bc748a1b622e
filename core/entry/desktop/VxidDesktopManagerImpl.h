#pragma once
// The desktop manager: one record per virtual display, keyed by the host's target id. It
// announces a display to the host when the display is ready to be announced, double-buffers the
// host's frames with a ready flag and a buffer index, forwards mode, surface, state and DDC
// calls to the display, and on removal tells the host that the monitor departed and waits until
// no call uses the display any more. A display is told to the host only under the handle of the
// adapter's arrival its device was built on (its device information names it): after a replug
// its late addition, announcement or departure would otherwise land on the adapter's next
// arrival. A display whose device is on no bus is taken for the bus device of its connection
// name when it is added.
//
// The manager lock guards the map and is held only for lookups, insertion and erasure (and the
// subscription of a display that does not deliver events to the manager yet); never while the
// host is called or a flag is waited on. Every operation holds a shared reference to its record
// while it works, which is what a removal waits for: an operation must never wait for the
// removal of its own display.

#include "core/entry/desktop/IDesktopManager.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/sys/threads/Flag.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace vx::sys::usb {
class DeviceVxid;
}

namespace vx::tk::WindowsDrivers::IndirectDisplay {

class VxidDesktopManagerImpl : public IVxidDesktopManager,
                               public sys::EventTemplate<posixvxm::VirtualDisplayEvent>::Handler,
                               public virtual sys::Logger::Logged {
public:
    using EventSource = sys::EventTemplate<posixvxm::VirtualDisplayEvent>::Source;

    class DisplayBlob : public virtual sys::Logger::Logged {
    public:
        // The device is the bus's device of the display's adapter's arrival, empty when that
        // had left before the display was added: the display is told to the host only under
        // that arrival's handle.
        DisplayBlob(std::uint32_t target, posixvxm::IVirtualDisplay* display,
                    std::weak_ptr<sys::usb::DeviceVxid> device);
        // Raises the release flag, when one was given.
        ~DisplayBlob() override;
        DisplayBlob(const DisplayBlob&) = delete;
        DisplayBlob& operator=(const DisplayBlob&) = delete;

        std::uint32_t target() const { return target_; }
        posixvxm::IVirtualDisplay* display() const { return display_; }
        // The host's handle of the display's adapter; null once that adapter has left.
        void* hostDevice() const;
        sys::Flag& readyFlag() { return ready_; }
        std::atomic<std::int32_t>& bufferIndex() { return bufferIndex_; }
        std::array<std::uint8_t, 16> connectionValue() const;
        void setConnectionValue(const std::array<std::uint8_t, 16>& value);
        // The flag raised when the record is destroyed; a second one is a contract breach and
        // is not taken. Shared, so that the waiter may let go of it as soon as it is raised.
        void setReleaseFlag(std::shared_ptr<sys::Flag> flag);
        // True for the first caller only: the host is told of the display's departure once.
        bool markDeparted() { return !departed_.exchange(true); }

    private:
        std::uint32_t target_;
        posixvxm::IVirtualDisplay* display_;
        std::weak_ptr<sys::usb::DeviceVxid> device_;
        sys::Flag ready_{false, true};
        std::atomic<std::int32_t> bufferIndex_{0};
        std::array<std::uint8_t, 16> connection_{};
        mutable sys::CriticalSection lock_;
        std::shared_ptr<sys::Flag> release_;
        std::atomic<bool> departed_{false};
    };

    // The singleton, made on first use under the desktop manager lock.
    static VxidDesktopManagerImpl& instance();

    // Reports displays still registered as an assertion failure.
    ~VxidDesktopManagerImpl() override;
    VxidDesktopManagerImpl(const VxidDesktopManagerImpl&) = delete;
    VxidDesktopManagerImpl& operator=(const VxidDesktopManagerImpl&) = delete;

    // A record already there for the target is replaced, and the manager leaves the events of
    // its display (unless the same display is added again).
    bool displayAdded(posixvxm::IVirtualDisplay* display, std::uint32_t target) override;
    void displayRemoved(posixvxm::IVirtualDisplay* display) override;

    void setHostCallbacks(const _MUXCOREDDI_MONITOR* entries) override;
    std::int32_t setDisplayReady(std::uint32_t target) override;
    std::int32_t acquireBuffer(std::uint32_t target, std::uint32_t* bufferIndex) override;
    void presentBuffer(std::uint32_t target, std::uint32_t bufferIndex,
                       posixvxm::DirtyRects rects) override;
    void assignSurface(std::uint32_t target, void* surface, std::uint32_t surfaceId,
                       std::uint32_t width, std::uint32_t height, std::uint32_t pitch) override;
    void releaseSurface(std::uint32_t target, std::uint32_t surfaceId) override;
    void flush(std::uint32_t target) override;
    void setMode(std::uint32_t target, const sys::DisplayMode* mode) override;
    void getEdid(std::uint32_t target, std::uint32_t* size, std::uint8_t* buffer) override;
    sys::DisplayModes getModes(std::uint32_t target) override;
    void setDisplayState(std::uint32_t target, bool on) override;
    bool ddcWrite(std::uint32_t target, std::uint32_t logged, std::uint32_t size,
                  std::uint8_t* buffer) override;
    bool ddcRead(std::uint32_t target, std::uint32_t logged, std::uint32_t size,
                 std::uint8_t* buffer) override;

    // Called by a display's event source on the thread that raises the event.
    void handle(const EventSource* source, const posixvxm::VirtualDisplayEvent& event) override;
    void handleVirtualDisplayEvent(const posixvxm::VirtualDisplayEvent& event);

    // Under the manager lock: the record, or null after an ERROR line.
    std::shared_ptr<DisplayBlob> findDisplay(std::uint32_t target);
    std::shared_ptr<DisplayBlob> findDisplayByVirtualDisplay(posixvxm::IVirtualDisplay* display);

private:
    // The tests' view of how many displays are registered.
    friend struct VxidDesktopManagerImplTestAccess;

    std::size_t displayCount() const;
    VxidDesktopManagerImpl();
    // The bus device the display is told under: that of the arrival its device information
    // names, else (a device on no bus) the one of its connection name; empty when there is none.
    std::weak_ptr<sys::usb::DeviceVxid> deviceOf(posixvxm::IVirtualDisplay& display,
                                                 std::uint32_t target);
    void announce(DisplayBlob& blob);
    // Tells the host the display's monitor departed, once per record.
    void tellDeparture(DisplayBlob& blob);
    _MUXCOREDDI_MONITOR hostEntries() const;
    bool ddc(bool write, std::uint32_t target, std::uint32_t size, std::uint8_t* buffer);

    mutable std::mutex hostEntriesLock_;
    _MUXCOREDDI_MONITOR host_{};
    std::map<std::uint32_t, std::shared_ptr<DisplayBlob>> displays_;
    mutable sys::CriticalSection lock_;
};

} // namespace vx::tk::WindowsDrivers::IndirectDisplay

/*
 * Implements the functions the host calls through the entry table, and fills that table. Nearly
 * all the work is passed on to the desktop manager, the USB bus or the power hub; what happens
 * here is checking pointers, converting the host's structures and logging. Each slot runs its work
 * through guardedSlot, which holds the entry gate for the whole call and turns exceptions into a
 * failure value. The slots that list modes share a count-then-fill protocol.
 */
#include "core/entry/EntrySlots.h"

#include "core/entry/EntryGate.h"
#include "core/entry/HostRecord.h"
#include "core/entry/VxidPosixVxm.h"
#include "core/entry/desktop/VxidDesktopManagerImpl.h"
#include "core/monitor/edid/MonitorSpecExtractorFromEDID.h"
#include "core/monitor/modes/DisplayModeSelection.h"
#include "core/platform/usb/BusVxid.h"
#include "core/platform/usb/DeviceVxid.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/logger/Logged.h"

#include <algorithm>
#include <limits>

namespace vx::tk::WindowsDrivers::IndirectDisplay {

namespace Logger = sys::Logger;
using Logger::Logged;

namespace entry_slots {

VxidDesktopManagerImpl& desktop() {
    return VxidDesktopManagerImpl::instance();
}

// Runs a slot's work inside the gate; a refused call or an error answers the failure value.
template <class Result, class Work>
Result guardedSlot(const char* name, Result failure, Work work) {
    // Declared first so that it is destroyed last: the gate counts this call as inside until the
    // work, its logging and any error handling are done.
    const EntryGate::Call call;
    if (!call)
        return failure;
    const Logged log("muxcore entry");
    try {
        return work(log);
    } catch (...) {
        // Catching everything here keeps exceptions from crossing the C interface into the host.
        // The host sees only the failure value, so the reason is found in the log alone.
        VX_LOG_AT(log, Logger::Error) << name << " failed: " << sys::describeCurrentException();
    }
    return failure;
}

// The same for slots that return nothing to the host.
template <class Work> void guardedSlot(const char* name, Work work) {
    // The 0 serves only to give the general form a result type. It is dropped, so a refused call
    // and a completed one look the same to the host.
    guardedSlot(name, 0, [&work](const Logged& log) {
        work(log);
        return 0;
    });
}

// Count-then-fill: a null buffer learns the count, a buffer receives min(count, given) modes.
void answerModes(const sys::DisplayModes& modes, std::uint32_t* count, _MUXCOREDDI_MODE* buffer) {
    // Without a count there is neither a place for the answer nor a known buffer capacity, so even
    // a given buffer stays untouched.
    if (count == nullptr)
        return;
    if (buffer == nullptr) {
        *count = static_cast<std::uint32_t>(modes.size());
        return;
    }
    // On entry *count is the buffer's capacity in modes. With 12 modes and a capacity of 10, the
    // first 10 are copied; with 4 modes, only 4 entries are written. *count itself is left as the
    // host gave it.
    const std::size_t copied = std::min<std::size_t>(modes.size(), *count);
    for (std::size_t i = 0; i < copied; ++i) {
        buffer[i] = _MUXCOREDDI_MODE{static_cast<std::uint32_t>(modes[i].width),
                                     static_cast<std::uint32_t>(modes[i].height),
                                     static_cast<std::uint32_t>(modes[i].refresh)};
    }
}

// What a count-then-fill slot answers when it fails: no entries.
void answerNoModes(std::uint32_t* count, _MUXCOREDDI_MODE* buffer) {
    // Only the counting call gets a zero, so that the host does not go on with a count that was
    // never set. When a buffer was given, *count is the host's own capacity and is left alone.
    if (count != nullptr && buffer == nullptr)
        *count = 0;
}

extern "C" {

std::int32_t ddiUsbDeviceArrived(void* hostDevice) {
    return guardedSlot("ddiUsbDeviceArrived", ResultFailed, [=](const Logged& log) {
        VX_LOG_AT(log, Logger::Info) << "USB device arrived: " << hostDevice;
        // The bus receives the host's USB callbacks and the device factory along with the handle;
        // its result goes back to the host unchanged.
        return sys::usb::BusVxid::instance().deviceArrived(hostDevice, &hostRecord().usb,
                                                           sys::usb::createDevice);
    });
}

std::int32_t ddiUsbDeviceRemoved(void* hostDevice) {
    return guardedSlot("ddiUsbDeviceRemoved", ResultFailed, [=](const Logged& log) {
        VX_LOG_AT(log, Logger::Info) << "USB device removed: " << hostDevice;
        // The callback is optional. It runs before the bus is told of the removal, so the host's
        // handler is called while the bus has not yet processed it.
        if (hostRecord().monitor.pfnDeviceRemoving != nullptr)
            hostRecord().monitor.pfnDeviceRemoving(hostDevice);
        return sys::usb::BusVxid::instance().deviceRemoved(hostDevice);
    });
}

std::int32_t ddiPowerChanged(std::uint32_t suspending) {
    return guardedSlot("ddiPowerChanged", ResultFailed, [=](const Logged& log) {
        // Only the lowest byte counts: 0x100 is read as resume, 0x101 as suspend.
        const bool suspend = (suspending & 0xFF) != 0;
        VX_LOG_AT(log, Logger::Info) << "power changed: " << (suspend ? "suspend" : "resume");
        sys::PowerChangeNotifierHub* hub = VxidPosixVxm::instance().getPowerHub();
        // A missing hub gives the host the same failure value as a closed gate, but leaves its own
        // line in the log.
        if (hub == nullptr) {
            VX_LOG_AT(log, Logger::Error) << "the core has no power hub: the change is dropped";
            return ResultFailed;
        }
        if (suspend)
            hub->notifySuspend();
        else
            hub->notifyResume();
        return 0;
    });
}

// This slot and ddiAcquireBuffer fail with HresultFail, while the USB and power slots above use
// ResultFailed.
std::int32_t ddiSetDisplayReady(std::uint32_t target) {
    return guardedSlot("ddiSetDisplayReady", HresultFail, [=](const Logged& log) {
        VX_LOG_AT(log, Logger::Verbose) << "set display ready: target " << target;
        const std::int32_t result = desktop().setDisplayReady(target);
        VX_LOG_AT(log, Logger::Verbose) << "set display ready: result " << result;
        return result;
    });
}

std::int32_t ddiAcquireBuffer(std::uint32_t target, std::uint32_t* bufferIndex) {
    return guardedSlot("ddiAcquireBuffer", HresultFail, [=](const Logged& log) {
        VX_LOG_AT(log, Logger::Verbose) << "acquire buffer: target " << target;
        // This test has to stay ahead of the log line below, which reads *bufferIndex.
        if (bufferIndex == nullptr)
            return HresultInvalidArgument;
        const std::int32_t result = desktop().acquireBuffer(target, bufferIndex);
        VX_LOG_AT(log, Logger::Verbose)
            << "acquire buffer: result " << result << ", index " << *bufferIndex;
        return result;
    });
}

namespace {
// A host's edges may lie so far apart that their distance needs 33 bits: it is held at the
// largest size there is, so that such a rectangle still covers what it names.
std::int32_t extentBetween(std::int32_t low, std::int32_t high) {
    // The subtraction is done in 64 bits because it can overflow 32: edges at -2000000000 and
    // 2000000000 lie 4000000000 apart, which is clamped to 2147483647. Edges in reverse order give
    // a negative extent, such as -6 for 10 and 4.
    const std::int64_t extent = static_cast<std::int64_t>(high) - low;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(extent, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
}
} // namespace

void ddiPresentDirtyRects(std::uint32_t target, std::uint32_t bufferIndex,
                          const _MUXCOREDDI_RECT* rects, std::uint32_t count) {
    guardedSlot("ddiPresentDirtyRects", [=](const Logged& log) {
        VX_LOG_AT(log, Logger::Verbose) << "present dirty rectangles: target " << target
                                        << ", buffer " << bufferIndex << ", count " << count;
        // A null pointer with a count of 0 is accepted: an empty list then goes on to
        // presentBuffer, so the buffer is still presented.
        if (rects == nullptr && count != 0) {
            VX_LOG_AT(log, Logger::Error) << "no rectangles given for a count of " << count;
            return;
        }
        // The rectangles are copied into a list of our own, which is then moved into
        // presentBuffer, so the host's array is read only during this call.
        posixvxm::DirtyRects list;
        list.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const _MUXCOREDDI_RECT& r = rects[i];
            VX_LOG_AT(log, Logger::Verbose) << "rectangle " << i << ": " << r.left << ", " << r.top
                                            << ", " << r.right << ", " << r.bottom;
            // The host gives edges, while the list takes an origin and a size: left 10 and right
            // 50 become x 10 and width 40.
            list.push_back(
                {r.left, r.top, extentBetween(r.left, r.right), extentBetween(r.top, r.bottom)});
        }
        desktop().presentBuffer(target, bufferIndex, std::move(list));
    });
}

void ddiSetMode(std::uint32_t target, const _MUXCOREDDI_MODE* mode) {
    guardedSlot("ddiSetMode", [=](const Logged& log) {
        // The slot has no return value, so the log line is the only trace of a missing mode; the
        // current mode is not touched from here.
        if (mode == nullptr) {
            VX_LOG_AT(log, Logger::Error) << "set mode: no mode given for target " << target;
            return;
        }
        VX_LOG_AT(log, Logger::Info) << "set mode: target " << target << ", " << mode->width << "x"
                                     << mode->height << "@" << mode->refresh;
        // The host's width, height and refresh are joined by a fixed third value of 24. The
        // structure is local to this call, so the pointer passed to setMode is valid only until
        // the lambda ends.
        const sys::DisplayMode wanted{static_cast<std::int32_t>(mode->width),
                                      static_cast<std::int32_t>(mode->height), 24,
                                      static_cast<std::int32_t>(mode->refresh)};
        desktop().setMode(target, &wanted);
    });
}

void ddiAssignSurface(std::uint32_t target, void* surface, std::uint32_t surfaceId,
                      std::uint32_t width, std::uint32_t height, std::uint32_t pitch) {
    guardedSlot("ddiAssignSurface", [=](const Logged& log) {
        VX_LOG_AT(log, Logger::Info)
            << "assign surface: target " << target << ", surface " << surface << ", id "
            << surfaceId << ", " << width << ", " << height << ", " << pitch;
        // All values go on exactly as the host gave them; nothing is checked at this level.
        desktop().assignSurface(target, surface, surfaceId, width, height, pitch);
    });
}

void ddiReleaseSurface(std::uint32_t target, std::uint32_t surfaceId) {
    guardedSlot("ddiReleaseSurface", [=](const Logged& log) {
        VX_LOG_AT(log, Logger::Info)
            << "release surface: target " << target << ", id " << surfaceId;
        desktop().releaseSurface(target, surfaceId);
    });
}

void ddiFlush(std::uint32_t target) {
    guardedSlot("ddiFlush", [=](const Logged& log) {
        VX_LOG_AT(log, Logger::Info) << "flush: target " << target;
        desktop().flush(target);
    });
}

void ddiGetEdid(std::uint32_t target, std::uint32_t* size, std::uint8_t* buffer) {
    guardedSlot("ddiGetEdid", [=](const Logged& log) {
        VX_LOG_AT(log, Logger::Info)
            << "get EDID: target " << target << ", buffer " << static_cast<const void*>(buffer);
        // Only the size pointer is required here. A null buffer is passed on, so getEdid must cope
        // with both forms of the call.
        if (size == nullptr) {
            VX_LOG_AT(log, Logger::Error) << "get EDID: no size given";
            return;
        }
        desktop().getEdid(target, size, buffer);
    });
}

void ddiGetModes(std::uint32_t target, std::uint32_t* count, _MUXCOREDDI_MODE* buffer) {
    // The slot returns nothing to the host, yet the bool form of guardedSlot is used: its false
    // value reveals a closed gate or an exception, which the form without a result would hide.
    const bool answered = guardedSlot("ddiGetModes", false, [=](const Logged& log) {
        VX_LOG_AT(log, Logger::Info)
            << "get modes: target " << target << ", buffer " << static_cast<const void*>(buffer);
        answerModes(desktop().getModes(target), count, buffer);
        return true;
    });
    // This runs after the gate has been left, which is harmless because answerNoModes touches only
    // the host's own pointers.
    if (!answered)
        answerNoModes(count, buffer);
}

void ddiSetDisplayState(std::uint32_t target, std::uint32_t on) {
    guardedSlot("ddiSetDisplayState", [=](const Logged& log) {
        // As in ddiPowerChanged, only the lowest byte decides, so 0x100 means off.
        const bool isOn = (on & 0xFF) != 0;
        VX_LOG_AT(log, Logger::Info)
            << "set display state: target " << target << (isOn ? ", on" : ", off");
        desktop().setDisplayState(target, isOn);
    });
}

void ddiParseEdid(std::uint32_t length, const std::uint8_t* bytes, std::uint32_t* count,
                  _MUXCOREDDI_MODE* buffer) {
    const bool answered = guardedSlot("ddiParseEdid", false, [=](const Logged& log) {
        VX_LOG_AT(log, Logger::Info)
            << "parse EDID: " << length << " bytes, buffer " << static_cast<const void*>(buffer);
        // The length is tested before any byte is read. Both limits are inclusive: a description
        // of exactly edidBlockSize or edidCapacity bytes is accepted.
        if (bytes == nullptr || length < sys::edidBlockSize || length > sys::edidCapacity) {
            VX_LOG_AT(log, Logger::Error)
                << "parse EDID: a description of " << length << " bytes is refused";
            // Returning false takes the same path as an exception, so a host that asks for the
            // count of a refused description is told 0.
            return false;
        }
        // Nothing is kept between calls: a host that first counts and then fills has the
        // description parsed twice, and must pass the same bytes both times to get matching
        // answers.
        const sys::MonitorSpecExtractorFromEDID monitor(sys::Edid(bytes, length));
        answerModes(sys::displayModesFromTimings(monitor.timings()), count, buffer);
        return true;
    });
    if (!answered)
        answerNoModes(count, buffer);
}

void ddiGetDefaultModes(std::uint32_t* count, _MUXCOREDDI_MODE* buffer) {
    const bool answered = guardedSlot("ddiGetDefaultModes", false, [=](const Logged& log) {
        VX_LOG_AT(log, Logger::Info)
            << "get default modes: buffer " << static_cast<const void*>(buffer);
        // The list depends on no target, so this slot does not go through the desktop manager.
        answerModes(sys::defaultDisplayModes(), count, buffer);
        return true;
    });
    if (!answered)
        answerNoModes(count, buffer);
}

// A false result can mean a closed gate, an exception or a false answer from the desktop manager;
// the host cannot tell them apart.
bool ddiDdcWrite(std::uint32_t target, std::uint32_t logged, std::uint32_t size,
                 std::uint8_t* buffer) {
    return guardedSlot("ddiDdcWrite", false, [=](const Logged& log) {
        VX_LOG_AT(log, Logger::Info)
            << "DDC write: target " << target << ", " << logged << ", " << size << " bytes";
        return desktop().ddcWrite(target, logged, size, buffer);
    });
}

bool ddiDdcRead(std::uint32_t target, std::uint32_t logged, std::uint32_t size,
                std::uint8_t* buffer) {
    return guardedSlot("ddiDdcRead", false, [=](const Logged& log) {
        VX_LOG_AT(log, Logger::Info)
            << "DDC read: target " << target << ", " << logged << ", " << size << " bytes";
        // The result comes straight from the desktop manager, as in the write slot; no pointer or
        // size is checked before the call.
        return desktop().ddcRead(target, logged, size, buffer);
    });
}

// Slots 17 to 24: whatever the host passes, the answer is "not implemented".
std::int32_t ddiReserved() {
    // The failure value equals the normal answer, so the host gets the same result whether the
    // gate is open or closed; only the log line depends on the gate.
    return guardedSlot("reserved slot", HresultNotImplemented, [](const Logged& log) {
        VX_LOG_AT(log, Logger::Error) << "a reserved entry slot was called";
        return HresultNotImplemented;
    });
}

} // extern "C"

} // namespace entry_slots

// Filling the table does not open the gate. A slot called before EntryGate::open() is refused and
// gives its failure value.
void fillEntryTable(_MUXCOREDDI_ENTRY& entry) {
    using namespace entry_slots;
    entry.ddiUsbDeviceArrived = ddiUsbDeviceArrived;
    entry.ddiUsbDeviceRemoved = ddiUsbDeviceRemoved;
    entry.ddiPowerChanged = ddiPowerChanged;
    entry.ddiSetDisplayReady = ddiSetDisplayReady;
    entry.ddiAcquireBuffer = ddiAcquireBuffer;
    entry.ddiPresentDirtyRects = ddiPresentDirtyRects;
    entry.ddiSetMode = ddiSetMode;
    entry.ddiAssignSurface = ddiAssignSurface;
    entry.ddiReleaseSurface = ddiReleaseSurface;
    entry.ddiFlush = ddiFlush;
    entry.ddiGetEdid = ddiGetEdid;
    entry.ddiGetModes = ddiGetModes;
    entry.ddiSetDisplayState = ddiSetDisplayState;
    entry.ddiParseEdid = ddiParseEdid;
    entry.ddiGetDefaultModes = ddiGetDefaultModes;
    entry.ddiDdcWrite = ddiDdcWrite;
    entry.ddiDdcRead = ddiDdcRead;
    // The loop covers the whole array whatever its length, so no reserved slot is left without a
    // function.
    for (auto& slot : entry.ddiReserved)
        slot = ddiReserved;
}

} // namespace vx::tk::WindowsDrivers::IndirectDisplay

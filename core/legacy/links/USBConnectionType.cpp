/*
 * Finds USB adapters, opens links to them and reports their presence from two sources: the bus
 * itself and the Plug and Play tracker in status_. firstHandlerAdded() starts the tracking;
 * without it, presence tests probe the device and listings scan the bus again. A failed open can
 * leave a mark under the device name, which makes isPresent() probe a device that the tracker
 * still calls connected. Enumeration and control requests hold the usblinks lock while they use
 * devices, and handle() forwards events with the flag that listDevices() polls.
 */
#include "core/legacy/links/USBConnectionType.h"

#include "core/legacy/device/TimingCodes.h"
#include "core/legacy/links/LUsbBoards.h"
#include "core/legacy/links/LUsbConn.h"
#include "core/legacy/links/UsbClassification.h"
#include "core/legacy/links/UsbLinkErrors.h"
#include "core/sys/assert/Assert.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/memory/LittleEndian.h"
#include "core/sys/settings/ConfigRoot.h"

#include <cstring>

namespace vx::nazo {

namespace {

constexpr std::uint16_t currentGenerationVersion = 0x3000;

// With fewer than four bytes received, ok is false and the returned word is incomplete, so callers
// must test ok first.
std::uint32_t usbReadStatus(sys::usb::Handle& handle, bool& ok) {
    std::uint8_t word[4] = {};
    ok = handle.controlTransfer(0xC0, 0x06, 0, 0, word, 4, LUsbConnImpl::controlTimeoutMs) >= 4;
    return sys::readU32(word);
}

std::string usbConfigurationFolder(const std::string& folder) {
    if (!folder.empty())
        return folder;
    const std::wstring root = sys::readConfigRoot();
    return root.empty() ? std::string(".") : std::string(root.begin(), root.end());
}

} // namespace

USBConnectionType::USBConnectionType(std::shared_ptr<sys::usb::Bus> bus,
                                     const std::string& configurationFolder)
    : Logged("USBConnectionType"), devicesChanged_(std::make_shared<sys::Flag>(false, true)),
      bus_(std::move(bus)), configurations_(std::make_shared<NazoConfigurationList>()) {
    NazoConfigurationReader().buildConfigurations(*configurations_,
                                                  usbConfigurationFolder(configurationFolder));
    status_ = std::make_unique<DeviceConnectionStatusImpl>(this, bus_);
}

USBConnectionType::~USBConnectionType() {
    // Members are destroyed in reverse order of declaration, which would take devicesChanged_ and
    // bus_ before status_. Resetting it here ends the tracker while the members that handle() uses
    // still exist.
    status_.reset();
}

void USBConnectionType::firstHandlerAdded() {
    status_->startTracking();
}

std::unique_ptr<Nazo> USBConnectionType::createNazo(const std::string& name,
                                                    std::uint32_t protocolVersion,
                                                    std::uint8_t option,
                                                    RemovalCallback removalCallback) {
    // The base class gets an empty callback because status_ takes the real one. The watch is
    // registered after creation, so a creation that throws leaves none behind.
    std::unique_ptr<Nazo> facade =
        LinkConnectionTypeCommon::createNazo(name, protocolVersion, option, {});
    status_->watchRemoval(name, std::move(removalCallback));
    return facade;
}

void USBConnectionType::findDevice(const std::string& name) {
    status_->forgetRemoval(name);
}

std::unique_ptr<NazoConn> USBConnectionType::createConn(const std::string& name,
                                                        std::uint32_t protocolVersion,
                                                        std::uint8_t) {
    setFailureMark(name, 0);
    try {
        return std::make_unique<LUsbConn>(name, protocolVersion, configurations_, *bus_);
    } catch (const sys::Exception&) {
        // Only the attached case needs a mark: without tracking isPresent() probes anyway, and for
        // a detached device it answers false.
        if (status_->isTracking() && status_->isConnected(name)) {
            VX_LOG(sys::Logger::Warn) << "attached device " << name << " did not open";
            setFailureMark(name, 1);
        }
        throw;
    }
}

std::uint8_t USBConnectionType::failureMark(const std::string& name) {
    std::lock_guard guard(failureMarksLock_);
    return failureMarks_.try_emplace(name, 0).first->second;
}

void USBConnectionType::setFailureMark(const std::string& name, std::uint8_t mark) {
    std::lock_guard guard(failureMarksLock_);
    failureMarks_[name] = mark;
}

bool USBConnectionType::isPresent(const std::string& name) {
    const std::uint8_t mark = failureMark(name);
    if (status_->isTracking()) {
        if (!status_->isConnected(name)) {
            // Being found detached wipes the mark, so an old failure does not cause a probe once
            // the device is attached again.
            setFailureMark(name, 0);
            return false;
        }
        if (mark == 0)
            return true;
        VX_LOG(sys::Logger::Warn) << "device " << name << " failed to open; probing it";
    }
    const std::uint8_t request = 0;
    std::uint8_t reply[deviceDescriptorSize] = {};
    std::size_t got = 0;
    try {
        got = deviceControl(name, &request, 1, reply, sizeof reply, nullptr);
    } catch (const std::exception& e) {
        VX_LOG(sys::Logger::Info) << "probe of " << name << " failed: " << e.what();
    }
    // Only a complete descriptor counts as present and clears the mark. A short answer or an
    // exception keeps it, so the next call probes again.
    if (got >= deviceDescriptorSize) {
        setFailureMark(name, 0);
        return true;
    }
    return false;
}

void USBConnectionType::listDevices(std::vector<LinkAdapterInfo>& list) {
    // Without tracking the cache is not reused. The flag is lowered before the scan, so a change
    // signalled during enumerate() causes another scan on the next call.
    if (devicesChanged_->wait(0) || !status_->isTracking()) {
        devicesChanged_->lower();
        cached_ = enumerate();
    }
    list = cached_;
}

std::size_t USBConnectionType::describeOpened(sys::usb::Device& device, const std::uint8_t* request,
                                              std::size_t requestLength, std::uint8_t* reply,
                                              std::size_t replyCapacity) {
    std::shared_ptr<sys::usb::Handle> handle = device.open();
    if (!handle)
        return 0;
    bool ok = false;
    // Doubles as a test that the board responds, even for request 0, whose answer does not come
    // from the board.
    const std::uint32_t status = usbReadStatus(*handle, ok);
    if (!ok)
        return 0;
    // A request 0 answers from the host; everything else goes to the board. Both forms answer
    // alike for request 0, so a host-made descriptor needs no board object.
    if (requestLength == 1 && request[0] == 0)
        return answerEmulatedQuery(0x200, request, requestLength, reply, replyCapacity);
    // From this value up the top two bits are both set, the kind that usbStatusText() prints as
    // Asic.
    if (requestLength > 0 && request[0] == 2 && status >= 0xC0000000u) {
        VX_LOG(sys::Logger::Error) << "EDID query on an ASIC board";
        return 0;
    }
    // The request bytes become a vendor control read: byte 0 is the request code, byte 1 the value
    // and byte 2 the index, with 0 for missing bytes. Code 5 instead puts byte 1 in the index, or
    // 1 when it is missing, and code 6 sends both as 0. So {2, 16, 1} gives value 16 and index 1,
    // while {5} gives value 0 and index 1.
    const std::uint8_t op = requestLength > 0 ? request[0] : 0;
    const std::uint16_t value = requestLength > 1 ? request[1] : 0;
    const std::uint16_t index =
        op == 5 ? (requestLength > 1 ? request[1] : 1) : (requestLength > 2 ? request[2] : 0);
    // The length field of a control transfer has 16 bits, so a larger buffer is offered as 65535
    // bytes.
    const std::int32_t got = handle->controlTransfer(
        0xC0, op, op == 5 || op == 6 ? 0 : value, op == 6 ? 0 : index, reply,
        static_cast<std::uint16_t>(std::min<std::size_t>(replyCapacity, 0xFFFF)),
        LUsbConnImpl::controlTimeoutMs);
    return got < 0 ? 0 : static_cast<std::size_t>(got);
}

std::vector<LinkAdapterInfo> USBConnectionType::enumerate() {
    std::vector<LinkAdapterInfo> list;
    sys::ScopedLock guard(usblinks::lock());
    for (const auto& device : findFirstGenerationUsbDevices(*bus_)) {
        const std::string name = usblinks::deviceNameOf(*device);
        if (name.empty())
            continue;
        if (status_->isTracking() && !status_->isConnected(name)) {
            VX_LOG(sys::Logger::Debug) << name << " is not attached";
            continue;
        }
        std::uint8_t descriptor[deviceDescriptorSize] = {};
        const std::uint8_t request = 0;
        if (usblinks::protocolOf(*device) == 3) {
            const auto d = emulatedDescriptor(currentGenerationVersion);
            std::memcpy(descriptor, d.data(), d.size());
        } else {
            // A device that fails or answers short is skipped, so the others are still listed.
            try {
                if (describeOpened(*device, &request, 1, descriptor, sizeof descriptor) !=
                    deviceDescriptorSize)
                    continue;
            } catch (const std::exception& e) {
                VX_LOG(sys::Logger::Warn) << "device " << name << " skipped: " << e.what();
                continue;
            }
        }
        LinkAdapterInfo info = describeDescriptor(descriptor, name);
        // The product ID has 16 bits and fills the low half: 0x1234 gives 0x01001234.
        info.deviceCode = 0x01000000u + device->productId();
        list.push_back(info);
    }
    return list;
}

std::size_t USBConnectionType::deviceControl(const std::string& name, const std::uint8_t* request,
                                             std::size_t requestLength, std::uint8_t* reply,
                                             std::size_t replyCapacity, std::uint32_t* deviceCode) {
    sys::ScopedLock guard(usblinks::lock());
    if (status_->isTracking() && !status_->isConnected(name))
        return 0;
    for (const auto& device : findFirstGenerationUsbDevices(*bus_)) {
        if (usblinks::deviceNameOf(*device) != name)
            continue;
        // Set as soon as the name matches, even when the query then returns 0; without a match the
        // caller's value stays untouched.
        if (deviceCode != nullptr)
            *deviceCode = 0x01000000u + device->productId();
        if (usblinks::protocolOf(*device) == 3) {
            // For protocol 3 the host answers just the one-byte descriptor request, and only into
            // a buffer of at least 30 bytes; other requests return 0 without opening the device.
            if (requestLength == 1 && request[0] == 0 && replyCapacity >= 30) {
                if (replyCapacity != 30)
                    VX_ASSERT_FAILED("replyCapacity == 30");
                const auto d = emulatedDescriptor(currentGenerationVersion);
                std::memcpy(reply, d.data(), d.size());
                return d.size();
            }
            return 0;
        }
        return describeOpened(*device, request, requestLength, reply, replyCapacity);
    }
    return 0;
}

void USBConnectionType::handle(const DeviceNotificationSource*,
                               const LinkNotificationEvent& event) {
    if (event.kind == LinkNotificationEvent::Removal && usblinks::markRemoved(event.name))
        VX_LOG(sys::Logger::Info) << "device " << event.name << " removed; its link is closed";
    if (event.devicesChanged)
        VX_ASSERT_FAILED("event.devicesChanged == nullptr");
    // The incoming event is const, so a copy carries the flag. Its receivers share the same flag
    // object that listDevices() waits on.
    LinkNotificationEvent forwarded = event;
    forwarded.devicesChanged = devicesChanged_;
    notify(forwarded);
}

} // namespace vx::nazo

#pragma once
// A connection type: one medium (USB, Ethernet, named pipe, capture file, file dump, no device)
// through which the device manager finds first-generation devices and builds their facades. The
// device manager creates one per keyword, calls it on its own thread and subscribes to its
// device notifications; types that watch Plug and Play also raise them on that thread.
//
// These are the first-generation links' own records and interface; the device manager's
// connection media (core/manager/connection) describe the same media for the manager, and the
// first-generation component is where one adapts to the other.

#include "core/legacy/device/Nazo.h"
#include "core/legacy/links/NazoConn.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/threads/Flag.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vx::nazo {

// The description of one device, filled from its descriptor.
struct LinkAdapterInfo {
    std::string name;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    // Descriptor byte 23 and bytes 20-21.
    std::uint16_t displayStartFlag = 0;
    std::uint16_t descriptorValue = 0;
    // Descriptor byte 22.
    std::uint64_t blanking = 0;
    // Dotted IPv4 text of bytes 24-27; empty when they are zero.
    std::string address;
    std::uint32_t protocolVersion = 0;
    std::uint32_t deviceCode = 0;
};

struct LinkNotificationEvent {
    static constexpr std::int32_t Arrival = 0;
    static constexpr std::int32_t Removal = 1;
    std::string name;
    std::int32_t kind = Arrival;
    // Raised by whoever releases the device; a removal query waits for it.
    std::shared_ptr<sys::Flag> removalQuery;
    // Raised by the device manager once it has handled the event.
    std::shared_ptr<sys::Flag> devicesChanged;
};

using DeviceNotificationSource = sys::EventTemplate<LinkNotificationEvent>::Source;
using DeviceNotificationHandler = sys::EventTemplate<LinkNotificationEvent>::Handler;
// Called with true when the device is about to be removed.
using RemovalCallback = std::function<void(bool)>;

// Placements a type serves.
constexpr std::uint32_t localConnection = 1;
constexpr std::uint32_t remoteConnection = 2;

class LinkConnectionType : public DeviceNotificationSource {
public:
    ~LinkConnectionType() override = default;

    virtual std::uint32_t connectionKinds() = 0;
    // A new facade for the device, or null.
    virtual std::unique_ptr<Nazo> createNazo(const std::string& name, std::uint32_t protocolVersion,
                                             std::uint8_t option,
                                             RemovalCallback removalCallback) = 0;
    virtual void findDevice(const std::string& name) = 0;
    virtual void listDevices(std::vector<LinkAdapterInfo>& list) = 0;
    virtual bool isPresent(const std::string& name) = 0;
    virtual void describeDevice(LinkAdapterInfo& info, const std::string& name) = 0;
};

// The base of the types whose devices are reached through a NazoConn.
class LinkConnectionTypeCommon : public LinkConnectionType {
public:
    std::uint32_t connectionKinds() override { return localConnection; }
    // The link, its descriptor (30 bytes, else sys::ErrorCodeException 7), and the register
    // layer and facade over it; null for a device of protocol version below 512.
    std::unique_ptr<Nazo> createNazo(const std::string& name, std::uint32_t protocolVersion,
                                     std::uint8_t option, RemovalCallback removalCallback) override;
    void findDevice(const std::string&) override {}
    // From the device's descriptor through deviceControl; sys::ErrorCodeException 7 when it is
    // shorter than 30 bytes.
    void describeDevice(LinkAdapterInfo& info, const std::string& name) override;

    // A new link to the device (owned by the caller); throws when it cannot be made.
    virtual std::unique_ptr<NazoConn>
    createConn(const std::string& name, std::uint32_t protocolVersion, std::uint8_t option) = 0;
    // One query exchange with the device without holding a link; the reply length.
    virtual std::size_t deviceControl(const std::string& name, const std::uint8_t* request,
                                      std::size_t requestLength, std::uint8_t* reply,
                                      std::size_t replyCapacity, std::uint32_t* deviceCode) = 0;
};

// The description of a 30-byte descriptor, with the given name and a device code of 0.
LinkAdapterInfo describeDescriptor(const std::uint8_t* descriptor, const std::string& name);

} // namespace vx::nazo

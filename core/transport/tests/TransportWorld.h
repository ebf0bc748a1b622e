/*
 * Supplies the transport tests with an assertion log, an opened adapter whose traffic can be
 * inspected, and packets to feed it. ScriptedTransportAdapter announces its device on the bus and
 * opens it while being constructed, so code under test can take its handle at once. From then on
 * packets() reads back what was sent, and makePacket() builds what the device is to deliver.
 */
#pragma once
// The smallest world in which the transport meets a host: assertion failures recorded in a
// system root of the test's own, and one scripted adapter (bulk OUT 0x02, 0x08, 0x0B of 512-byte
// packets, bulk IN 0x84) announced on a bus of its own.

#include "core/platform/usb/BusVxid.h"
#include "core/platform/usb/DeviceVxid.h"
#include "core/sys/assert/AssertRecorder.h"
#include "core/transport/Packet.h"
#include "os/Testing.h"
#include "tools/vxhost/Descriptors.h"
#include "tools/vxhost/HostTable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace vx::nazo::vx3::transport::test {

inline host::DeviceScript transportAdapterScript(std::uint16_t productId = 0x01AB,
                                                 const std::u16string& serial = u"T1") {
    host::DeviceScript script = host::adapterScript(0x1234, productId, serial);
    // The 4 is the endpoint count and has to match the list of endpoint descriptors appended
    // below; 0xFF is the vendor-specific class.
    std::vector<std::uint8_t> following = host::interfaceDescriptor(0, 0, 4, 0xFF, 0, 0);
    for (const host::EndpointSpec& endpoint :
         {host::EndpointSpec{0x02, 2, 512}, host::EndpointSpec{0x08, 2, 512},
          host::EndpointSpec{0x0B, 2, 512}, host::EndpointSpec{0x84, 2, 512}}) {
        const auto bytes = host::endpointDescriptor(endpoint);
        following.insert(following.end(), bytes.begin(), bytes.end());
    }
    // Built last, because a configuration descriptor states the total length of everything that
    // follows it.
    script.configDescriptor = host::configurationDescriptor(1, 1, following);
    return script;
}

// The recorder is declared after the root, so it is made inside that root and is gone before the
// root is.
struct AssertWorld {
    os::testing::ScopedSystemRoot root;
    sys::assertion::AssertRecorder recorder;
};

// When no device turns up on the bus, usbDevice and handle stay null and the constructor still
// completes. It uses EXPECT because the ASSERT macros return from the function, which a
// constructor does not allow.
struct ScriptedTransportAdapter {
    explicit ScriptedTransportAdapter(host::DeviceScript script = transportAdapterScript())
        : device(std::make_unique<host::ScriptedDevice>(std::move(script))) {
        EXPECT_EQ(bus.deviceArrived(device->hostDevice(), &table.usb, sys::usb::createDevice), 0);
        const auto devices = bus.getDevices();
        if (!devices.empty()) {
            usbDevice = devices.front();
            handle = usbDevice->open();
        }
    }
    ~ScriptedTransportAdapter() {
        // Released from the inside out: the open handle first, then the device it came from, and
        // only then does the bus hear of the removal.
        handle.reset();
        usbDevice.reset();
        bus.deviceRemoved(device->hostDevice());
    }

    // The packets of every OUT transfer of the endpoint so far, cut at their aligned sizes.
    std::vector<std::vector<std::uint8_t>> packets(std::uint8_t endpoint,
                                                   std::uint32_t alignment = 4) const {
        std::vector<std::vector<std::uint8_t>> cut;
        for (const auto& transfer : device->outTransfers(endpoint)) {
            std::size_t at = 0;
            // Fewer bytes left than a header end the transfer. A packet that does not parse ends
            // it too, but the transfers after it are still cut.
            while (transfer.size() - at >= packet::HeaderSize) {
                const auto view = packet::parse(transfer.data() + at, transfer.size() - at);
                if (!view)
                    break;
                cut.emplace_back(transfer.begin() + static_cast<std::ptrdiff_t>(at),
                                 transfer.begin() +
                                     static_cast<std::ptrdiff_t>(at + view->packetSize));
                // Steps over the padding: a packet of 29 bytes moves on by 32 with alignment 4 or
                // 8. The mask works for powers of two only, and the alignment must be the one the
                // stream sent with, or the next header is looked for in the wrong place.
                at += (view->packetSize + alignment - 1) & ~std::size_t{alignment - 1};
            }
        }
        return cut;
    }

    host::HostTable table{host::scriptedUsbServices()};
    std::unique_ptr<host::ScriptedDevice> device;
    sys::usb::BusVxid bus;
    std::shared_ptr<sys::usb::Device> usbDevice;
    std::shared_ptr<sys::usb::Handle> handle;
};

// A packet as received from the adapter.
inline std::vector<std::uint8_t> makePacket(std::uint8_t type, std::uint8_t sessionSeq,
                                            const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> bytes(packet::HeaderSize + payload.size());
    packet::writeHeader(bytes.data(), type, 0, 0, static_cast<std::uint32_t>(payload.size()));
    // Byte 8 holds the session and sequence, the same place where writeTrans puts it.
    bytes[8] = sessionSeq;
    std::copy(payload.begin(), payload.end(), bytes.begin() + packet::HeaderSize);
    return bytes;
}

} // namespace vx::nazo::vx3::transport::test

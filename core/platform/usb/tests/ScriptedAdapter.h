#pragma once
// One scripted adapter announced on a bus of its own: the smallest world in which the core's
// USB objects meet a host.

#include "core/platform/usb/BusVxid.h"
#include "tools/vxhost/Descriptors.h"
#include "tools/vxhost/HostTable.h"

#include <gtest/gtest.h>

#include <memory>

namespace vx::sys::usb {

struct ScriptedAdapter {
    explicit ScriptedAdapter(host::DeviceScript script = host::adapterScript(0x1234, 0x01AB, u"A1"))
        : device(std::make_unique<host::ScriptedDevice>(std::move(script))) {
        EXPECT_EQ(bus.deviceArrived(device->hostDevice(), &table.usb, createDevice), 0);
        const auto devices = bus.getDevices();
        if (!devices.empty()) {
            usbDevice = std::dynamic_pointer_cast<DeviceVxid>(devices.front());
            handle = usbDevice->open();
        }
    }
    ~ScriptedAdapter() {
        handle.reset();
        usbDevice.reset();
        bus.deviceRemoved(device->hostDevice());
    }

    host::HostTable table{host::scriptedUsbServices()};
    std::unique_ptr<host::ScriptedDevice> device;
    BusVxid bus;
    std::shared_ptr<DeviceVxid> usbDevice;
    std::shared_ptr<Handle> handle;
};

} // namespace vx::sys::usb

/*
 * Collects copies of two kinds of notification in separate lists, so the order is kept within each
 * kind but not between a device event and a display event.
 */
#pragma once
// The device and display notifications a first-generation component or device raises, in order.

#include "core/manager/nazo/DeviceEvents.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <vector>

namespace vx::nazo::test {

struct NotificationLog : sys::EventTemplate<DeviceNotificationEvent>::Handler,
                         sys::EventTemplate<NazoNotificationEvent>::Handler {
    // The source and event types select the overload, which lets one object listen to both kinds.
    void handle(const sys::EventTemplate<DeviceNotificationEvent>::Source*,
                const DeviceNotificationEvent& event) override {
        devices.push_back(event);
    }
    void handle(const sys::EventTemplate<NazoNotificationEvent>::Source*,
                const NazoNotificationEvent& event) override {
        displays.push_back(event);
    }

    std::vector<DeviceNotificationEvent> devices;
    std::vector<NazoNotificationEvent> displays;
};

} // namespace vx::nazo::test

#pragma once
// Searches for UPnP devices of one device type for as long as it lives, on a thread of its own,
// and reports every device that arrives or leaves to its subscribers. Handlers run on the
// watcher thread under the watcher's subscriber lock; they must not release the watcher, and
// must unsubscribe before it is released. The watcher never throws after construction: a search
// that cannot start is logged and tried again every second.

#include "core/platform/upnp/Device.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <memory>
#include <string>

namespace vx::sys::upnp {

class DeviceWatcher : public EventTemplate<DiscoverEvent>::Source {
public:
    // Starts the watcher thread at once.
    static std::unique_ptr<DeviceWatcher> create(const std::string& deviceType);
    ~DeviceWatcher() override = default;
};

} // namespace vx::sys::upnp

#pragma once
// What the device-manager thread assembles its strategy from: the Nazo manager's factory with
// the medium table, the component factories of the two generations (either may be absent), the
// listing mask and the core's message queue.

#include "core/manager/component/DeviceManagerComponent.h"
#include "core/manager/connection/ConnectionType.h"
#include "core/manager/nazomanager/NazoManager.h"
#include "core/manager/strategy/DeviceManagerStrategy.h"
#include "core/sys/engines/MessageQueue.h"

#include <memory>
#include <vector>

namespace vx::nazo {

class DeviceManagerStrategyFactory {
public:
    struct ComponentFactories {
        std::unique_ptr<DeviceManagerComponentFactory> firstGeneration;
        std::unique_ptr<DeviceManagerComponentFactory> currentGeneration;
    };

    // The message queue (may be null) outlives every strategy made.
    DeviceManagerStrategyFactory(ComponentFactories componentFactories,
                                 std::unique_ptr<NazoManagerFactory> nazoManagerFactory,
                                 std::uint32_t listMask, sys::Sender* messages,
                                 std::vector<ConnectionTypeCreator> creators);

    // On the device-manager thread, with the writer of its command queue. A factory that makes
    // no component throws InternalError; whatever was built is deleted.
    std::unique_ptr<DeviceManagerStrategy> create(sys::ICommandQueueWriter& commandQueue);

private:
    ComponentFactories componentFactories_;
    std::unique_ptr<NazoManagerFactory> nazoManagerFactory_;
    std::uint32_t listMask_;
    sys::Sender* messages_;
    std::vector<ConnectionTypeCreator> creators_;
};

} // namespace vx::nazo

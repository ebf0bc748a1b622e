/*
 * Builds a strategy on request: create() makes the Nazo manager first, because each component
 * factory is given a reference to it along with the queue writer. The finished parts are then
 * moved into the strategy; moving the owning pointer leaves the manager at the same address, so
 * the reference handed to the components stays valid.
 */
#include "core/manager/strategy/DeviceManagerStrategyFactory.h"

#include "core/sys/errors/Exceptions.h"

namespace vx::nazo {

DeviceManagerStrategyFactory::DeviceManagerStrategyFactory(
    ComponentFactories componentFactories, std::unique_ptr<NazoManagerFactory> nazoManagerFactory,
    std::uint32_t listMask, sys::Sender* messages, std::vector<ConnectionTypeCreator> creators)
    : componentFactories_(std::move(componentFactories)),
      nazoManagerFactory_(std::move(nazoManagerFactory)), listMask_(listMask), messages_(messages),
      creators_(std::move(creators)) {}

std::unique_ptr<DeviceManagerStrategy>
DeviceManagerStrategyFactory::create(sys::ICommandQueueWriter& commandQueue) {
    if (!nazoManagerFactory_)
        throw sys::InternalError("Null pointer: no Nazo manager factory", 0);
    std::unique_ptr<NazoManager> nazoManager = nazoManagerFactory_->create(creators_);
    if (!nazoManager)
        throw sys::InternalError("Null pointer: no Nazo manager", 0);
    auto make = [&](const std::unique_ptr<DeviceManagerComponentFactory>& factory) {
        std::unique_ptr<DeviceManagerComponent> component;
        // An absent factory leaves the slot null, meaning this core lacks that generation; a
        // factory that returns null is an error instead.
        if (factory) {
            component = factory->create(*nazoManager, commandQueue);
            if (!component)
                throw sys::InternalError("Null pointer in 'push_back()'", 0);
        }
        return component;
    };
    // Declared after nazoManager, so if the second make() throws, the first component is deleted
    // before the manager it was given.
    DeviceManagerComponents components;
    components.firstGeneration = make(componentFactories_.firstGeneration);
    components.currentGeneration = make(componentFactories_.currentGeneration);
    return std::make_unique<DeviceManagerStrategy>(listMask_, std::move(nazoManager),
                                                   std::move(components), commandQueue, messages_);
}

} // namespace vx::nazo

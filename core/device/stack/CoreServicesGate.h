#pragma once
// What the devices of one device factory reach of the core, its message queue and its
// properties registrar, for as long as the factory lives. A device may outlive its factory and
// the whole core: a dispatcher given up on while stuck in a render holds its device until the
// render returns, maybe after the core was unloaded. When the factory ends, the gate withdraws
// from the core's registrar every property object still registered through it and from then on
// passes nothing on, so that a late device's destruction touches nothing of the core. The
// devices' deleters hold the gate. Any thread.

#include "core/sys/engines/MessageQueue.h"
#include "core/sys/properties/PropertiesRegistrar.h"
#include "core/sys/threads/CriticalSection.h"

#include <cstdint>
#include <set>

namespace vx::nazo::vx3::device {

class CoreServicesGate : public sys::Sender, private sys::properties::PropertiesRegistrar {
public:
    // Both outlive the gate's close.
    CoreServicesGate(sys::Sender& messageQueue,
                     sys::properties::ThreadSafePropertiesRegistrar& registrar);
    CoreServicesGate(const CoreServicesGate&) = delete;
    CoreServicesGate& operator=(const CoreServicesGate&) = delete;

    // What the devices are given in place of the core's registrar.
    sys::properties::ThreadSafePropertiesRegistrar& registrar() { return devicesRegistrar_; }
    void send(std::uint32_t message) override;
    // The factory ends: the objects still registered are withdrawn from the core's registrar,
    // and nothing reaches the core from here on.
    void close();

private:
    // Called under the devices' registrar lock, as every registrar is; each takes the core's
    // lock inside it (one order: the gate's, then the core's).
    void addSource(Source* source) override;
    void removeSource(Source* source) override;
    void addHandler(Handler* handler) override;
    void removeHandler(Handler* handler) override;
    void deliver(sys::properties::PropertiesEvents* object,
                 const std::function<void()>& function) override;
    bool deliversRequests() const override;

    sys::CriticalSection sendLock_;
    sys::Sender* messageQueue_;
    sys::properties::ThreadSafePropertiesRegistrar devicesRegistrar_;
    // Null once closed; under the devices' registrar lock.
    sys::properties::ThreadSafePropertiesRegistrar* core_;
    std::set<Source*> sources_;
    std::set<Handler*> handlers_;
};

} // namespace vx::nazo::vx3::device

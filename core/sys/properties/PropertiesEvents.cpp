/*
 * Registers an object as both source and handler, and turns each incoming request into a queued
 * command that the registrar may run later.
 */
#include "core/sys/properties/PropertiesEvents.h"

#include "core/sys/engines/FunctorCommand.h"

namespace vx::sys::properties {

void PropertiesEvents::registerWith() {
    ScopedLock lock(registrar_->lock);
    registrar_->registrar->addSource(this);
    registrar_->registrar->addHandler(this);
}

void PropertiesEvents::unregisterFrom() {
    ScopedLock lock(registrar_->lock);
    registrar_->registrar->removeSource(this);
    registrar_->registrar->removeHandler(this);
}

bool PropertiesEvents::requestsDelivered() const {
    ScopedLock lock(registrar_->lock);
    return registrar_->registrar != nullptr && registrar_->registrar->deliversRequests();
}

void PropertiesEvents::handle(const RequestSource*, const AdapterPropertyEvent& request) {
    ScopedLock lock(lock_);
    std::function<void()> function = [this, request] { handleAdapterPropertyEvent(request); };
    // The command uses this copy instead of reading registrar_, since the object may be gone by
    // then; the object's pointer is merely handed to deliver, which checks whether it is still
    // registered.
    ThreadSafePropertiesRegistrar* registrar = registrar_;
    queue_->post(FunctorCommand::create([this, registrar, function] {
        ScopedLock registrarLock(registrar->lock);
        registrar->registrar->deliver(this, function);
    }));
}

} // namespace vx::sys::properties

/*
 * Relays between the devices and the core along two separate paths. Registrations enter through
 * devicesRegistrar_, which calls the private methods here; they note each object and pass it on
 * under the core's lock. Messages go through send under a lock of their own. Closing uses the
 * noted objects to undo the registrations, then clears both pointers to the core, and each method
 * tests its pointer first.
 */
#include "core/device/stack/CoreServicesGate.h"

namespace vx::nazo::vx3::device {

CoreServicesGate::CoreServicesGate(sys::Sender& messageQueue,
                                   sys::properties::ThreadSafePropertiesRegistrar& registrar)
    : messageQueue_(&messageQueue), core_(&registrar) {
    devicesRegistrar_.registrar = this;
}

void CoreServicesGate::send(std::uint32_t message) {
    sys::ScopedLock guard(sendLock_);
    if (messageQueue_ != nullptr)
        messageQueue_->send(message);
}

void CoreServicesGate::close() {
    {
        // Held until core_ is null, so that no device can register between the withdrawal and the
        // cut.
        sys::ScopedLock guard(devicesRegistrar_.lock);
        if (core_ != nullptr) {
            sys::ScopedLock coreGuard(core_->lock);
            if (core_->registrar != nullptr) {
                for (Source* source : sources_)
                    core_->registrar->removeSource(source);
                for (Handler* handler : handlers_)
                    core_->registrar->removeHandler(handler);
            }
        }
        core_ = nullptr;
        sources_.clear();
        handlers_.clear();
    }
    // A send holds this lock while it passes its message on, so close waits for one in progress,
    // and later ones find null.
    sys::ScopedLock guard(sendLock_);
    messageQueue_ = nullptr;
}

void CoreServicesGate::addSource(Source* source) {
    if (core_ == nullptr)
        return;
    // Noted so that close can withdraw it; a repeated add is noted once.
    sources_.insert(source);
    sys::ScopedLock coreGuard(core_->lock);
    if (core_->registrar != nullptr)
        core_->registrar->addSource(source);
}

void CoreServicesGate::removeSource(Source* source) {
    // After close the object has already been withdrawn, so a late removal has nothing to do.
    if (core_ == nullptr)
        return;
    sources_.erase(source);
    sys::ScopedLock coreGuard(core_->lock);
    if (core_->registrar != nullptr)
        core_->registrar->removeSource(source);
}

void CoreServicesGate::addHandler(Handler* handler) {
    if (core_ == nullptr)
        return;
    handlers_.insert(handler);
    sys::ScopedLock coreGuard(core_->lock);
    if (core_->registrar != nullptr)
        core_->registrar->addHandler(handler);
}

void CoreServicesGate::removeHandler(Handler* handler) {
    if (core_ == nullptr)
        return;
    handlers_.erase(handler);
    sys::ScopedLock coreGuard(core_->lock);
    if (core_->registrar != nullptr)
        core_->registrar->removeHandler(handler);
}

void CoreServicesGate::deliver(sys::properties::PropertiesEvents* object,
                               const std::function<void()>& function) {
    // Once closed, the function is dropped without being run.
    if (core_ == nullptr)
        return;
    sys::ScopedLock coreGuard(core_->lock);
    if (core_->registrar != nullptr)
        core_->registrar->deliver(object, function);
}

bool CoreServicesGate::deliversRequests() const {
    if (core_ == nullptr)
        return false;
    sys::ScopedLock coreGuard(core_->lock);
    return core_->registrar != nullptr && core_->registrar->deliversRequests();
}

} // namespace vx::nazo::vx3::device

#pragma once
// A process-wide slot for one service object of interface T, borrowed through counted shared
// pointers. The registration can be withdrawn only when no borrowed pointer is left. The registry
// names the service by its identity and writes through the service's own logger (a service
// object that is no Logger::Logged is logged under "ServiceProvider").

#include "core/sys/errors/Exceptions.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"

#include <cstdint>
#include <memory>

namespace vx::sys {

template <class T> class ServiceProvider {
public:
    // Error codes of the registry.
    static constexpr std::uint32_t AlreadyRegistered = 50;
    static constexpr std::uint32_t NotRegistered = 51;
    static constexpr std::uint32_t StillInUse = 57;

    ServiceProvider() = default;
    ServiceProvider(const ServiceProvider&) = delete;
    ServiceProvider& operator=(const ServiceProvider&) = delete;
    virtual ~ServiceProvider() = default;

    // Throws StringException 50 when a service is registered already; it stays registered.
    void registerService(T* service) {
        ScopedLock lock(lock_);
        if (service_ != nullptr) {
            VX_LOG_AT(logged(*service_), Logger::Error)
                << "another service is registered: " << service_->getFullName();
            raiseError(AlreadyRegistered, service_);
        }
        service_ = service;
        if (service_ != nullptr)
            VX_LOG_AT(logged(*service_), Logger::Debug) << "Registering as a service provider";
    }

    // Throws StringException 57 while borrowed pointers are alive and 51 for a service that is
    // not the registered one; the registration is unchanged then.
    void unregisterService(T* service) {
        ScopedLock lock(lock_);
        if (service != nullptr && service == service_) {
            if (useCount_ != 0) {
                VX_LOG_AT(logged(*service), Logger::Error)
                    << "Cannot unregister service as it is still in use";
                raiseError(StillInUse, service_);
            }
            VX_LOG_AT(logged(*service), Logger::Debug) << "Unregistering as a service provider";
            service_ = nullptr;
            return;
        }
        if (service != nullptr)
            VX_LOG_AT(logged(*service), Logger::Error)
                << "Cannot unregister service as it is not the registered service";
        raiseError(NotRegistered, service_ != nullptr ? service_ : service);
    }

    // A borrowed pointer to the service, empty when none is registered. Dropping its last copy
    // (on any thread) gives it back; the service itself is not deleted.
    std::shared_ptr<T> getService() {
        ScopedLock lock(lock_);
        if (service_ == nullptr)
            return {};
        ++useCount_;
        VX_LOG_AT(logged(*service_), Logger::Verbose)
            << "service borrowed, " << useCount_ << " in use";
        return std::shared_ptr<T>(service_, [this](T* service) { releaseService(service); });
    }

protected:
    virtual void releaseService(T* service) {
        ScopedLock lock(lock_);
        --useCount_;
        VX_LOG_AT(logged(*service), Logger::Verbose)
            << "service given back, " << useCount_ << " in use";
    }

private:
    // The tests' view of its state.
    friend struct ServiceProviderTestAccess;

    static const Logger::Logged& logged(const T& service) {
        if (const auto* own = dynamic_cast<const Logger::Logged*>(&service))
            return *own;
        static const Logger::Logged registry("ServiceProvider");
        return registry;
    }

    // The identity's name, " : " and its context; an empty text without one.
    [[noreturn]] static void raiseError(std::uint32_t code, const T* service) {
        throw StringException(code, service == nullptr
                                        ? std::string()
                                        : service->getName() + " : " + service->getContext());
    }

    mutable CriticalSection lock_;
    T* service_ = nullptr;
    std::int32_t useCount_ = 0;
};

} // namespace vx::sys

#pragma once
// The process-wide registrar of property objects: it decides whether a queued request reaches
// the object it was meant for.

#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/properties/PropertyEvents.h"
#include "core/sys/threads/CriticalSection.h"

#include <functional>

namespace vx::sys::properties {

class PropertiesEvents;

class PropertiesRegistrar {
public:
    using Source = EventTemplate<NazoPropertyEvent>::Source;
    using Handler = EventTemplate<AdapterPropertyEvent>::Handler;

    virtual ~PropertiesRegistrar() = default;
    virtual void addSource(Source* source) = 0;
    virtual void removeSource(Source* source) = 0;
    virtual void addHandler(Handler* handler) = 0;
    virtual void removeHandler(Handler* handler) = 0;
    // Runs the function for the object when the object is still registered. Called on the
    // queue's thread under the registrar's lock.
    virtual void deliver(PropertiesEvents* object, const std::function<void()>& function) = 0;
    // False when deliver never runs anything, so that objects need not queue for it.
    virtual bool deliversRequests() const = 0;
};

// Accepts every registration and delivers nothing: requests are queued and then dropped.
class PropertiesRegistrarNull : public PropertiesRegistrar {
public:
    bool deliversRequests() const override { return false; }
    void addSource(Source*) override {}
    void removeSource(Source*) override {}
    void addHandler(Handler*) override {}
    void removeHandler(Handler*) override {}
    void deliver(PropertiesEvents*, const std::function<void()>&) override {}
};

// Every call into the registrar is made under the lock.
struct ThreadSafePropertiesRegistrar {
    CriticalSection lock;
    PropertiesRegistrar* registrar = nullptr;
};

} // namespace vx::sys::properties

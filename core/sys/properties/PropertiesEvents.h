#pragma once
// The base of the objects that expose an adapter's properties. A request never runs on its
// publisher's thread: it is posted as a command to the object's queue, and when the queue's
// thread runs it, the registrar decides under its lock whether it is delivered. Requests still
// queued when an object goes are kept from it by the registrar's registration list.

#include "core/sys/engines/ICommandQueue.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/properties/PropertiesRegistrar.h"
#include "core/sys/properties/PropertyEvents.h"
#include "core/sys/threads/CriticalSection.h"

namespace vx::sys::properties {

class PropertiesEvents : public EventTemplate<NazoPropertyEvent>::Source,
                         public EventTemplate<AdapterPropertyEvent>::Handler {
public:
    using RequestSource = EventTemplate<AdapterPropertyEvent>::Source;

    // Any thread: posts the request to the queue.
    void handle(const RequestSource* source, const AdapterPropertyEvent& request) override;

    // Runs on the queue's thread for a delivered request.
    virtual void handleAdapterPropertyEvent(const AdapterPropertyEvent& request) = 0;

protected:
    // Neither is owned; both outlive the object.
    PropertiesEvents(ThreadSafePropertiesRegistrar* registrar, ICommandQueueWriter* queue)
        : registrar_(registrar), queue_(queue) {}

    // The derived class's constructor registers, its destructor unregisters.
    void registerWith();
    void unregisterFrom();
    // Whether a request posted now could ever reach the object.
    bool requestsDelivered() const;

private:
    ThreadSafePropertiesRegistrar* registrar_;
    ICommandQueueWriter* queue_;
    CriticalSection lock_;
};

} // namespace vx::sys::properties

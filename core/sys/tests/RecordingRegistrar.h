#pragma once
// A properties registrar for tests: it delivers to registered objects only, subscribes the
// test's listener to every registered source, and publishes requests as a publisher would.

#include "core/sys/properties/PropertiesRegistrar.h"

#include <set>

namespace vx::sys::test {

class RecordingRegistrar : public properties::PropertiesRegistrar {
public:
    using Listener = EventTemplate<properties::NazoPropertyEvent>::Handler;

    // The listener is only remembered here, so it may be a member still to be built.
    explicit RecordingRegistrar(Listener& listener) : listener_(listener) {}
    bool deliversRequests() const override { return true; }
    void addSource(Source* source) override {
        sources.insert(source);
        source->addHandler(&listener_);
    }
    void removeSource(Source* source) override {
        sources.erase(source);
        source->removeHandler(&listener_);
    }
    void addHandler(Handler* handler) override { handlers.insert(handler); }
    void removeHandler(Handler* handler) override { handlers.erase(handler); }
    void deliver(properties::PropertiesEvents* object,
                 const std::function<void()>& function) override {
        if (handlers.count(object) != 0)
            function();
    }
    // A request to every registered object; a copy of the set, since a handler may leave.
    void publish(const properties::AdapterPropertyEvent& request) {
        for (Handler* handler : std::set<Handler*>(handlers))
            handler->handle(nullptr, request);
    }

    std::set<Source*> sources;
    std::set<Handler*> handlers;

private:
    Listener& listener_;
};

} // namespace vx::sys::test

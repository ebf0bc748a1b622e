#include "core/dez/update/EngineEventRelay.h"

#include "core/sys/threads/IWaitable.h"

namespace vx::dez::update {

EngineEventRelay::EngineEventRelay(const std::string& context, Source& downstream)
    : sys::Logger::Logged("UpdateEngineEvents", context), downstream_(downstream) {}

EngineEventRelay::~EngineEventRelay() {
    stop();
}

void EngineEventRelay::handle(const Source*, const UpdateEngineEvent& event) {
    {
        sys::ScopedLock lock(lock_);
        // A painter only needs to know that it was asked again; an unbroken run of one event
        // says no more than one of them.
        if (events_.size() >= Backlog && events_.back() == event)
            return;
        events_.push_back(event);
    }
    arrived_.raise();
}

void EngineEventRelay::stop() {
    if (!stopping_.exchange(true)) {
        arrived_.raise();
        join(sys::WaitForever);
    }
}

std::size_t EngineEventRelay::queued() const {
    sys::ScopedLock lock(lock_);
    return events_.size();
}

void EngineEventRelay::run() {
    while (!stopping_.load()) {
        arrived_.wait(sys::WaitForever);
        while (!stopping_.load()) {
            UpdateEngineEvent event;
            {
                sys::ScopedLock lock(lock_);
                if (events_.empty())
                    break;
                event = events_.front();
                events_.pop_front();
            }
            try {
                downstream_.notify(event);
            } catch (const std::exception& error) {
                VX_LOG(sys::Logger::Error) << "engine event handler failed: " << error.what();
            } catch (...) {
                VX_LOG(sys::Logger::Error) << "engine event handler failed";
            }
        }
    }
}

} // namespace vx::dez::update

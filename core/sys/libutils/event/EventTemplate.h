#pragma once
// Typed events: a source keeps the handlers subscribed to it, in subscription order, and
// delivers every event to each of them in turn, on the publisher's thread, while it holds its
// lock. A handler therefore must not wait for another thread that uses the same source. A handler
// that needs the event on its own thread subscribes an event fifo (EventFifo.h) instead.

#include "core/sys/assert/Assert.h"
#include "core/sys/threads/CriticalSection.h"

#include <algorithm>
#include <vector>

namespace vx::sys {

template <class E> class EventTemplate {
public:
    class Source;

    class Handler {
    public:
        virtual void handle(const Source* source, const E& event) = 0;
        virtual void subscribe(Source* source) { source->addHandler(this); }
        virtual void unsubscribe(Source* source) { source->removeHandler(this); }
        virtual ~Handler() = default;
    };

    class Source {
    public:
        Source() = default;
        Source(const Source&) = delete;
        Source& operator=(const Source&) = delete;
        // Every handler must be removed before; any left are reported as an assertion failure
        // and discarded without a call.
        virtual ~Source() {
            if (!handlers_.empty())
                VX_ASSERT_FAILED("no handler subscribed at destruction");
        }

        // Hooks for a source that starts producing with its first subscriber and stops with the
        // last; both run under the source's lock.
        virtual void firstHandlerAdded() {}
        virtual void lastHandlerRemoved() {}

        // A handler added twice is called twice per event and must be removed twice. A null
        // handler is reported as an assertion failure and not added.
        void addHandler(Handler* handler) {
            if (handler == nullptr) {
                VX_ASSERT_FAILED("handler != nullptr");
                return;
            }
            ScopedLock lock(lock_);
            handlers_.push_back(handler);
            if (handlers_.size() == 1)
                firstHandlerAdded();
        }

        // Removes the first entry of the handler. A null handler, or one that is not subscribed,
        // is reported as an assertion failure and changes nothing.
        void removeHandler(Handler* handler) {
            if (handler == nullptr) {
                VX_ASSERT_FAILED("handler != nullptr");
                return;
            }
            ScopedLock lock(lock_);
            const auto found = std::find(handlers_.begin(), handlers_.end(), handler);
            if (found == handlers_.end()) {
                VX_ASSERT_FAILED("handler subscribed to the source");
                return;
            }
            handlers_.erase(found);
            if (handlers_.empty())
                lastHandlerRemoved();
        }

        // Calls every handler subscribed when the delivery starts; one that a handler adds or
        // removes meanwhile (the lock is re-entrant) takes effect from the next delivery. An
        // exception from a handler ends the delivery and reaches the publisher.
        void notify(const E& event) {
            ScopedLock lock(lock_);
            const std::vector<Handler*> handlers = handlers_;
            for (Handler* handler : handlers)
                handler->handle(this, event);
        }

        std::size_t handlerCount() const {
            ScopedLock lock(lock_);
            return handlers_.size();
        }

    private:
        std::vector<Handler*> handlers_;
        mutable CriticalSection lock_;
    };

    // A subscription for the lifetime of this object.
    class Listen {
    public:
        Listen(Handler* handler, Source* source) : handler_(handler), source_(source) {
            handler_->subscribe(source_);
        }
        ~Listen() { handler_->unsubscribe(source_); }
        Listen(const Listen&) = delete;
        Listen& operator=(const Listen&) = delete;

    private:
        Handler* handler_;
        Source* source_;
    };
};

} // namespace vx::sys

#pragma once
// A lock in front of a ring of owned tagged values, so that any number of threads can post values
// of different kinds to one reader. A value that finds the ring full is dropped.

#include "core/sys/assert/Assert.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/sys/threads/Fifo.h"
#include "core/sys/threads/TaggedValue.h"

#include <memory>

namespace vx::sys {

template <std::uint32_t N> class TaggedValueFifo {
public:
    using Ring = Fifo<const ITaggedValue*, N>;

    TaggedValueFifo() = default;
    TaggedValueFifo(const TaggedValueFifo&) = delete;
    TaggedValueFifo& operator=(const TaggedValueFifo&) = delete;
    // Deletes the values still queued; no writer may reach the ring any more.
    virtual ~TaggedValueFifo() { clear(); }

    // Any thread. Takes the value when there is room, else deletes it; the caller is not told.
    void add(std::unique_ptr<ITaggedValue> value) {
        ScopedLock lock(lock_);
        if (!ring_.isFull()) {
            ring_.Add(value.get());
            value.release();
        }
    }

    // Deletes every queued value. Not under the lock: only when no writer can reach the ring.
    void clear() {
        while (!ring_.isEmpty()) {
            const ITaggedValue* value = ring_.getFirst();
            ring_.Remove();
            delete value;
        }
    }

    // The reader's side, for the one thread that reads. The oldest value, or null when the ring
    // is empty.
    std::unique_ptr<const ITaggedValue> takeAny() {
        if (ring_.isEmpty())
            return nullptr;
        std::unique_ptr<const ITaggedValue> value(ring_.getFirst());
        ring_.Remove();
        return value;
    }

    // For a ring of one kind of value: copies the oldest value into payload when there is one.
    // A value that is not a Value (its tag or its type differs) cannot be read as one; it is
    // reported as an assertion failure, discarded, and the next one is tried.
    template <class Value> bool take(typename Value::ValueType& payload) {
        while (std::unique_ptr<const ITaggedValue> value = takeAny()) {
            const auto* typed = dynamic_cast<const Value*>(value.get());
            if (typed != nullptr && value->getTag() == Value::tag) {
                payload = typed->getValue();
                return true;
            }
            VX_ASSERT_FAILED("queued value has the tag the reader expects");
        }
        return false;
    }

    // The reader waits on this for values.
    IWaitable& getNotEmptyWaitable() { return ring_.getNotEmptyWaitable(); }
    Ring& getRing() { return ring_; }
    const Ring& getRing() const { return ring_; }

private:
    CriticalSection lock_;
    Ring ring_;
};

} // namespace vx::sys

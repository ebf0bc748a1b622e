#pragma once
// Live figures of the core as named counters in shared memory, readable by a monitoring tool
// without any call into the driver. A class that wants counters derives from Instrumented; each
// counter takes one entry of its block under the name "<identity name>|<context>|<counter>".
// Without shared memory, or with a full block, counters work on private memory and are simply
// not visible outside.

#include "core/sys/instrumentation/InstrumentationBlock.h"
#include "core/sys/object/Identity.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace vx::sys::instrumentation {

class Instrumented : public virtual Identity {
public:
    // Uses the process's block (processBlock); without one the counters are private.
    Instrumented();
    // Uses the given block, which outlives the object; null: the counters are private.
    explicit Instrumented(InstrumentationBlock& block);
    explicit Instrumented(InstrumentationBlock* block);
    ~Instrumented() override = default;

    // Null when the counters are not published.
    InstrumentationBlock* getBlock() const { return block_; }

private:
    InstrumentationBlock* block_;
};

// A process block in the named directory, named after the executable ("#1" to "#9" appended
// while the name cannot be had); null, with one log line, when all ten names fail.
std::unique_ptr<InstrumentationBlock> createProcessBlock(const std::string& directoryName);

// The process's block in "VXInstrumentationDirectory", made on first use; lives until the
// process ends. Null when it could not be made: instrumentation is never a reason to refuse
// work, and the process runs without it.
InstrumentationBlock* processBlock();

// A counter's value: plain stores into memory that is already mapped, by the thread that owns
// the figure; whole aligned values, so readers elsewhere never see half a store.
template <class Value, CounterList List> class Counter {
public:
    Counter(Instrumented* owner, const std::string& name, Value initial);
    ~Counter();
    Counter(const Counter&) = delete;
    Counter& operator=(const Counter&) = delete;

    Value get() const { return std::atomic_ref<Value>(*value_).load(std::memory_order_relaxed); }
    void set(Value value) {
        std::atomic_ref<Value>(*value_).store(value, std::memory_order_relaxed);
    }
    void add(Value amount) { set(get() + amount); }
    Counter& operator=(Value value) {
        set(value);
        return *this;
    }
    Counter& operator+=(Value amount) {
        add(amount);
        return *this;
    }

    const std::string& getName() const { return name_; }

private:
    // The tests' view of its state.
    friend struct CounterTestAccess;

    Instrumented* owner_;
    std::string name_;
    std::string fullName_;
    Value* value_;
    alignas(8) Value private_{};
};

using Level32 = Counter<std::uint32_t, CounterList::Level32>;
using Counter32 = Counter<std::uint32_t, CounterList::Counter32>;
using Counter64 = Counter<std::uint64_t, CounterList::Counter64>;

// "%1|%2|%3" filled with the owner's identity name and context and the counter's name.
std::string counterFullName(const Identity& owner, const std::string& name);

} // namespace vx::sys::instrumentation

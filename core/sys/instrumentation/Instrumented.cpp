/*
 * Gives the process one instrumentation block on first demand and lets counters publish their
 * values in it. A counter asks its owner's block for an entry under its full name; without a block
 * or an entry it counts in a field of its own, so callers use it the same way. A block or an entry
 * refused with an Exception is logged, not passed on to the caller.
 */
#include "core/sys/instrumentation/Instrumented.h"

#include "core/sys/errors/DebugDirectory.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/instrumentation/NameFormatter.h"
#include "core/sys/logger/Logged.h"

#include <mutex>

namespace vx::sys::instrumentation {

namespace {
constexpr const char* ProcessDirectory = "VXInstrumentationDirectory";
constexpr std::uint32_t ProcessBlockEntries = 400;
constexpr int NameAttempts = 10;
} // namespace

// Tries the bare program name, then the name with the attempt number, 1 to 9, as when another live
// process runs the same program. Returns null when all ten fail.
std::unique_ptr<InstrumentationBlock> createProcessBlock(const std::string& directoryName) {
    static const Logger::Logged logger("Instrumentation");
    const std::string base = executableName();
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const std::string name =
            attempt == 0 ? base : formatPlaceholders("%1#%2", {base, std::to_string(attempt)});
        try {
            return createInstrumentationBlock(directoryName, name, ProcessBlockEntries);
        } catch (const Exception&) {
            if (attempt + 1 == NameAttempts) {
                VX_LOG_AT(logger, Logger::Warn)
                    << "the process runs without its instrumentation block: "
                    << describeCurrentException();
                break;
            }
            VX_LOG_AT(logger, Logger::Info)
                << "no process block named " << name
                << ", trying the next name: " << describeCurrentException();
        }
    }
    return nullptr;
}

InstrumentationBlock* processBlock() {
    static std::mutex lock;
    static std::unique_ptr<InstrumentationBlock> block;
    static bool tried = false;
    std::lock_guard guard(lock);
    // Tried once: a process that could not have its block does not ask again at every device.
    if (!tried) {
        // Set before the attempt, so that even an exception out of createProcessBlock is not
        // followed by another try.
        tried = true;
        block = createProcessBlock(ProcessDirectory);
    }
    return block.get();
}

Instrumented::Instrumented() : block_(processBlock()) {}

Instrumented::Instrumented(InstrumentationBlock& block) : block_(&block) {}

// A null block is allowed: counters of this owner then keep their values private.
Instrumented::Instrumented(InstrumentationBlock* block) : block_(block) {}

std::string counterFullName(const Identity& owner, const std::string& name) {
    return formatPlaceholders("%1|%2|%3", {owner.getName(), owner.getContext(), name});
}

template <class Value, CounterList List>
Counter<Value, List>::Counter(Instrumented* owner, const std::string& name, Value initial)
    : owner_(owner != nullptr && owner->getBlock() != nullptr ? owner : nullptr), name_(name),
      value_(&private_) {
    if (owner_ != nullptr) {
        try {
            fullName_ = counterFullName(*owner_, name_);
            if constexpr (List == CounterList::Counter64)
                value_ = owner_->getBlock()->allocate64(fullName_);
            else
                value_ = owner_->getBlock()->allocate32(List, fullName_);
        } catch (const Exception&) {
            // Without this the destructor would release by name, and after a NameExists failure
            // that would free another counter's entry.
            owner_ = nullptr;
            value_ = &private_;
            static const Logger::Logged logger("Instrumentation");
            VX_LOG_AT(logger, Logger::Warn)
                << "the counter " << name_
                << " is counted but not published: " << describeCurrentException();
        }
    }
    set(initial);
}

// Releases through the owner, so the owner and its block must outlive the counter.
template <class Value, CounterList List> Counter<Value, List>::~Counter() {
    if (owner_ != nullptr)
        owner_->getBlock()->release(List, fullName_);
}

// The template's constructor and destructor are defined in this source, so other sources can link
// only against these three pairs of value type and list.
template class Counter<std::uint32_t, CounterList::Level32>;
template class Counter<std::uint32_t, CounterList::Counter32>;
template class Counter<std::uint64_t, CounterList::Counter64>;

} // namespace vx::sys::instrumentation

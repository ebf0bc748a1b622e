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

std::unique_ptr<InstrumentationBlock> makeProcessBlock() {
    const std::string base = executableName();
    for (int attempt = 0;; ++attempt) {
        const std::string name =
            attempt == 0 ? base : formatPlaceholders("%1#%2", {base, std::to_string(attempt)});
        try {
            return createInstrumentationBlock(ProcessDirectory, name, ProcessBlockEntries);
        } catch (const Exception&) {
            if (attempt + 1 == NameAttempts)
                throw;
            static const Logger::Logged logger("Instrumentation");
            VX_LOG_AT(logger, Logger::Info)
                << "no process block named " << name
                << ", trying the next name: " << describeCurrentException();
        }
    }
}
} // namespace

InstrumentationBlock& processBlock() {
    static std::mutex lock;
    static std::unique_ptr<InstrumentationBlock> block;
    std::lock_guard guard(lock);
    if (!block)
        block = makeProcessBlock();
    return *block;
}

Instrumented::Instrumented() : block_(&processBlock()) {}

Instrumented::Instrumented(InstrumentationBlock& block) : block_(&block) {}

std::string counterFullName(const Identity& owner, const std::string& name) {
    return formatPlaceholders("%1|%2|%3", {owner.getName(), owner.getContext(), name});
}

template <class Value, CounterList List>
Counter<Value, List>::Counter(Instrumented* owner, const std::string& name, Value initial)
    : owner_(owner), name_(name), value_(&private_) {
    if (owner_ != nullptr) {
        try {
            fullName_ = counterFullName(*owner_, name_);
            if constexpr (List == CounterList::Counter64)
                value_ = owner_->getBlock().allocate64(fullName_);
            else
                value_ = owner_->getBlock().allocate32(List, fullName_);
        } catch (const Exception&) {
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

template <class Value, CounterList List> Counter<Value, List>::~Counter() {
    if (owner_ != nullptr)
        owner_->getBlock().release(List, fullName_);
}

template class Counter<std::uint32_t, CounterList::Level32>;
template class Counter<std::uint32_t, CounterList::Counter32>;
template class Counter<std::uint64_t, CounterList::Counter64>;

} // namespace vx::sys::instrumentation

#pragma once
// A figure of the update engine that drives its decisions and is also published. The engine
// keeps the value in its own memory and reads it only from there; the instrumentation block
// receives a copy after every change and is never read back, so nothing written into the shared
// block by another process can steer the engine.

#include "core/sys/instrumentation/Instrumented.h"

#include <cstdint>
#include <string>

namespace vx::dez::update {

template <class Value, class Published> class EngineStatistic {
public:
    EngineStatistic(sys::instrumentation::Instrumented* owner, const std::string& name,
                    Value initial)
        : value_(initial), published_(owner, name, initial) {}

    Value get() const { return value_; }
    operator Value() const { return value_; }
    const std::string& name() const { return published_.getName(); }

    void set(Value value) {
        value_ = value;
        published_.set(value);
    }
    EngineStatistic& operator=(Value value) {
        set(value);
        return *this;
    }
    EngineStatistic& operator+=(Value amount) {
        set(static_cast<Value>(value_ + amount));
        return *this;
    }

private:
    Value value_;
    Published published_;
};

using Statistic32 = EngineStatistic<std::uint32_t, sys::instrumentation::Counter32>;
using Statistic64 = EngineStatistic<std::uint64_t, sys::instrumentation::Counter64>;

} // namespace vx::dez::update

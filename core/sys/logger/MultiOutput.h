#pragma once
// Fans one record out to several outputs, in order. The outputs are not owned.

#include "core/sys/logger/Output.h"

#include <vector>

namespace vx::sys::Logger {

class MultiOutput : public Output {
public:
    explicit MultiOutput(std::vector<Output*> outputs) : outputs_(std::move(outputs)) {}
    void write(const LogRecord& record) override {
        for (Output* output : outputs_)
            output->write(record);
    }
    bool empty() const { return outputs_.empty(); }
    const std::vector<Output*>& outputs() const { return outputs_; }

private:
    std::vector<Output*> outputs_;
};

} // namespace vx::sys::Logger

#pragma once
// A module of the log system: a name with a verbosity and a list of outputs, shared by every
// object constructed with that name. Modules live until the log system ends.

#include "core/sys/logger/Levels.h"
#include "core/sys/logger/MultiOutput.h"
#include "core/sys/logger/Output.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace vx::sys::Logger {

class LogSystem;

struct ModuleOutput {
    Output* output = nullptr;
    int verbosity = 0;
};

struct Module {
    LogSystem* system = nullptr;
    // Exactly as given to the first object's constructor (not sanitised).
    std::string name;
    // The largest verbosity of the module and of its outputs. Read without the log lock by the
    // level test; written when the module is made and, under the lock, when an object gives it
    // its own file.
    std::atomic<int> verbosity{0};
    std::vector<ModuleOutput> outputs;
    // The outputs that take each level, built on first use under the log lock.
    std::array<std::unique_ptr<MultiOutput>, LevelCount> levelOutputs;
};

} // namespace vx::sys::Logger

#include "core/sys/assert/Assert.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/option/ValueOptions.h"

namespace vx::sys {

int assertBehaviour() {
    constexpr std::int32_t LogAndDump = 3;
    try {
        // The machine's values only, and only as text: a number value is not read.
        option::RegistryDataStore store("VextrelManager", false, false);
        option::Int behaviour("AssertBehaviour", LogAndDump, "", "");
        behaviour.load(store);
        return behaviour.get();
    } catch (...) {
        static const Logger::Logged logger("AssertBehaviour");
        VX_LOG_AT(logger, Logger::Warn) << "\"AssertBehaviour\" not read, assertions log and dump: "
                                        << describeCurrentException();
        return LogAndDump;
    }
}

} // namespace vx::sys

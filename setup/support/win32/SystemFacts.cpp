#include "setup/support/win32/SystemFacts.h"

#include "core/sys/logger/Logged.h"
#include "os/Error.h"
#include "os/Registry.h"
#include "os/Wow64.h"

namespace vx::sys::win32 {

bool isWow64Process() {
    // A magic static: set once, safely against concurrent first calls.
    static const bool wow64 = [] {
        bool answer = false;
        if (!os::isWow64Process(answer)) {
            static const Logger::Logged logger("SystemFacts");
            VX_LOG_AT(logger, Logger::Error)
                << "IsWow64Process failed, taken as a native process: err=" << os::lastError();
            return false;
        }
        return answer;
    }();
    return wow64;
}

std::uint32_t nativeRegistryViewFlag() {
    return isWow64Process() ? os::registry::KeyWow64_64Key : 0;
}

} // namespace vx::sys::win32

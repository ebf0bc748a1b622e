#include "core/legacy/network/NetworkMedia.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/option/ValueOptions.h"

namespace vx::nazo {

bool networkMediumEnabled(const std::string& medium) {
    static sys::Logger::Logged log("NetworkMedia");
    try {
        sys::option::RegistryDataStore network("Nazolib\\Network", false);
        sys::option::Bool enabled("Enable" + medium, false,
                                  "network display medium " + medium + " allowed");
        enabled.setMachineOnly(true);
        enabled.load(network);
        if (enabled.get())
            return true;
    } catch (const sys::ExceptionBase& e) {
        VX_LOG_AT(log, sys::Logger::Warn) << "medium setting not read: " << e.what();
    }
    VX_LOG_AT(log, sys::Logger::Info) << "network medium " << medium << " is off";
    return false;
}

} // namespace vx::nazo

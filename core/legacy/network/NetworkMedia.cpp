/*
 * Reads the machine's yes/no settings for the network features, with every doubt resolved to no.
 * Both public questions go through one helper that loads a single named value.
 */
#include "core/legacy/network/NetworkMedia.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/option/ValueOptions.h"

namespace vx::nazo {

namespace {

// A machine-only yes/no of the network group; false when it is missing or cannot be read.
bool networkMachineSwitch(const std::string& name, const std::string& description) {
    static sys::Logger::Logged log("NetworkMedia");
    try {
        sys::option::RegistryDataStore network("Nazolib\\Network", false);
        sys::option::Bool enabled(name, false, description);
        // Must precede load, so that a per-user value is not accepted. The default of false covers
        // a missing value, and an exception ends at the false below.
        enabled.setMachineOnly(true);
        enabled.load(network);
        return enabled.get();
    } catch (const sys::ExceptionBase& e) {
        VX_LOG_AT(log, sys::Logger::Warn) << "setting " << name << " not read: " << e.what();
    }
    return false;
}

} // namespace

bool networkMediumEnabled(const std::string& medium) {
    // Medium "IPAD" reads the value "EnableIPAD", so the text passed in must match the setting's
    // name.
    if (networkMachineSwitch("Enable" + medium, "network display medium " + medium + " allowed"))
        return true;
    static sys::Logger::Logged log("NetworkMedia");
    VX_LOG_AT(log, sys::Logger::Info) << "network medium " << medium << " is off";
    return false;
}

bool computerNameSentToTablets() {
    return networkMachineSwitch("SendComputerName", "tell network tablets this computer's name");
}

} // namespace vx::nazo

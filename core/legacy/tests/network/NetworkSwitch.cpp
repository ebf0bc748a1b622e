/*
 * Writes "yes" to a named registry value for the object's lifetime and "no" at its end, whatever
 * the value held before.
 */
#include "core/legacy/tests/network/NetworkSwitch.h"

#include "os/Registry.h"

#include <gtest/gtest.h>

namespace vx::nazo::test {

NetworkSwitch::NetworkSwitch(const std::string& name, bool machine)
    : name_(name), machine_(machine) {
    write(name_, "yes", machine_);
}

NetworkSwitch::~NetworkSwitch() {
    write(name_, "no", machine_);
}

// ASSERT_EQ needs a void function and returns from this one only, so the caller runs on after a
// recorded failure.
void NetworkSwitch::write(const std::string& name, const std::string& text, bool machine) {
    namespace reg = os::registry;
    reg::Key key = nullptr;
    ASSERT_EQ(
        reg::createKey(reg::hiveKey(machine ? reg::Hive::LocalMachine : reg::Hive::CurrentUser),
                       "Software\\Vextrel\\Nazolib\\Network", reg::KeyAllAccess, false, key),
        0u);
    ASSERT_EQ(
        reg::setValue(key, name, reg::RegSz, text.c_str(), static_cast<std::uint32_t>(text.size())),
        0u);
    reg::closeKey(key);
}

} // namespace vx::nazo::test

/*
 * Makes a new DfuInterface, owned by the caller, on each call; the bus and clock are only
 * borrowed.
 */
#include "core/device/stack/DfuInterfaceFactory.h"

#include "core/device/firmware/DfuInterface.h"

namespace vx::nazo::vx3::libfirmwareupdater {

std::unique_ptr<IDfuInterface> RealDfuInterfaceFactory::create(const std::string& connectionName) {
    return std::make_unique<DfuInterface>(connectionName, bus_, clock_);
}

} // namespace vx::nazo::vx3::libfirmwareupdater

/*
 * Gives media their default answers about facades, and builds an adapter record from the
 * description block a device returns.
 */
#include "core/manager/connection/ConnectionType.h"

#include "core/legacy/device/Nazo.h"
#include "core/sys/errors/Exceptions.h"

namespace vx::nazo {

std::unique_ptr<Nazo> ConnectionType::createNazo(const std::string&, std::uint32_t, bool,
                                                 FacadeRemovalCallback) {
    throw sys::ErrorCodeException(6);
}

void ConnectionType::closeDevice(const std::string&) {}

AdapterInfo ConnectionTypeCommon::describeDevice(const std::string& address) {
    std::vector<std::uint8_t> block(AdapterInfo::DescriptionSize, 0);
    std::uint32_t deviceCode = 0;
    const std::size_t read = deviceControl(address, {0}, block.data(), block.size(), &deviceCode);
    // Shrinks the block to what was really read, so that a short answer reaches the parser as
    // short and not padded with zeros; a count above the capacity is held at the capacity.
    block.resize(read < block.size() ? read : block.size());
    AdapterInfo info = adapterInfoFromDescription(block, address);
    info.extra = deviceCode;
    return info;
}

} // namespace vx::nazo

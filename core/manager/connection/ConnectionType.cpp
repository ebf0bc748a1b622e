#include "core/manager/connection/ConnectionType.h"

namespace vx::nazo {

AdapterInfo ConnectionTypeCommon::describeDevice(const std::string& address) {
    std::vector<std::uint8_t> block(AdapterInfo::DescriptionSize, 0);
    std::uint32_t deviceCode = 0;
    const std::size_t read = deviceControl(address, {0}, block.data(), block.size(), &deviceCode);
    block.resize(read < block.size() ? read : block.size());
    AdapterInfo info = adapterInfoFromDescription(block, address);
    info.extra = deviceCode;
    return info;
}

} // namespace vx::nazo

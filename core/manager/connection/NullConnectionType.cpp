/*
 * Answers the description request for adapters without hardware by making up the block that a
 * device would have sent.
 */
#include "core/manager/connection/NullConnectionType.h"

#include <algorithm>

namespace vx::nazo {

std::size_t NullConnectionType::deviceControl(const std::string&,
                                              const std::vector<std::uint8_t>& request,
                                              std::uint8_t* reply, std::size_t capacity,
                                              std::uint32_t* deviceCode) {
    // Set before the checks, so that a refused request reports code 0 too.
    if (deviceCode != nullptr)
        *deviceCode = 0;
    if (request.size() != 1 || request[0] != 0 || reply == nullptr ||
        capacity < AdapterInfo::DescriptionSize)
        return 0;
    std::fill(reply, reply + AdapterInfo::DescriptionSize, std::uint8_t{0});
    // High byte first: a version of 0x0300 would be stored as 03, then 00.
    reply[28] = static_cast<std::uint8_t>(protocolVersion_ >> 8);
    reply[29] = static_cast<std::uint8_t>(protocolVersion_ & 0xFF);
    return AdapterInfo::DescriptionSize;
}

} // namespace vx::nazo

/*
 * Answers lookups on parsed configurations, which may lack interfaces or settings because the
 * parser leaves empty lists. Each query tests for those gaps before it takes a first element, and
 * reports them by null, by an untouched output or by skipping. The extras are collected into a map
 * first and then looked up by interface index.
 */
#include "core/platform/usb/descriptors/ConfigurationQueries.h"

namespace vx::sys::usb {

namespace configuration_queries {
// The pointer leads into the configuration passed in, so it is valid only while that lives
// unchanged.
const AlternateSetting* firstSetting(const Configuration& configuration) {
    if (configuration.interfaces.empty() || configuration.interfaces.front().empty())
        return nullptr;
    return &configuration.interfaces.front().front();
}
} // namespace configuration_queries

const Configuration* firstConfiguration(const ConfigDescriptor& descriptor) {
    for (const Configuration& configuration : descriptor) {
        // The choice goes by the descriptor's value, not its position in the list.
        if (configuration.configurationValue == 1)
            return &configuration;
    }
    return nullptr;
}

const AlternateSetting* firstAlternateSetting(const Device& device, std::size_t interfaceIndex) {
    const Configuration* configuration = firstConfiguration(device.getConfiguration());
    if (configuration == nullptr || interfaceIndex >= configuration->interfaces.size())
        return nullptr;
    const std::vector<AlternateSetting>& settings = configuration->interfaces[interfaceIndex];
    return settings.empty() ? nullptr : &settings.front();
}

bool isVendorSetting(const AlternateSetting& setting, std::uint8_t protocol) {
    return setting.interfaceClass == 0xFF && setting.interfaceSubClass == 0 &&
           setting.interfaceProtocol == protocol;
}

void endpointOneMaxPacketSize(const Logger::Logged& logger, const Configuration& configuration,
                              std::uint64_t& size) {
    if (const AlternateSetting* setting = configuration_queries::firstSetting(configuration)) {
        for (const Endpoint& endpoint : setting->endpoints) {
            // The whole address is compared, direction bit included: 0x01 matches, the IN endpoint
            // 0x81 does not.
            if (endpoint.address == 1) {
                size = endpoint.maxPacketSize;
                break;
            }
        }
    } else {
        VX_LOG_AT(logger, Logger::Warn) << "the configuration has no interface setting";
    }
    // Also reached when nothing matched, in which case it logs the value the caller passed in.
    VX_LOG_AT(logger, Logger::Info) << "endpoint 1 packet size " << size;
}

void markEndpoints(const Logger::Logged& logger, const Configuration& configuration, bool all,
                   EndpointFlags& flags) {
    const AlternateSetting* setting = configuration_queries::firstSetting(configuration);
    if (setting == nullptr) {
        VX_LOG_AT(logger, Logger::Warn) << "the configuration has no interface setting";
        return;
    }
    // Endpoints that do not qualify get an explicit false entry. Flags of addresses outside this
    // setting are left as they were, since the map is not cleared.
    for (const Endpoint& endpoint : setting->endpoints)
        flags[endpoint.address] = all || endpoint.address == 1;
}

void collectInterfaceExtras(const Configuration& configuration, InterfaceExtras& extras) {
    for (std::size_t i = 0; i < configuration.interfaces.size(); ++i) {
        // Keys are positions in the list, not interface numbers: when only lists 0 and 2 have
        // settings, the keys are 0 and 2.
        if (!configuration.interfaces[i].empty())
            extras[static_cast<std::int32_t>(i)] = configuration.interfaces[i].front().extra;
    }
}

std::vector<std::uint8_t> interfaceExtras(const InterfaceExtras& extras, std::int32_t index) {
    const auto found = extras.find(index);
    // An unknown index and an interface stored without extra bytes both give an empty vector, so
    // callers cannot tell them apart.
    return found == extras.end() ? std::vector<std::uint8_t>{} : found->second;
}

} // namespace vx::sys::usb

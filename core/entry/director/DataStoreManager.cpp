/*
 * Adds the device behind a viewer name to a configuration pair once the general store has loaded
 * it. The provider's description of that viewer is turned into a DisplayDeviceInfo, its identifier
 * split into connection name and output index, and set on the pair's source. Both factories make
 * the SourceConfiguration type that the load looks for.
 */
#include "core/entry/director/DataStoreManager.h"

#include "core/entry/director/SourceConfiguration.h"

#include <charconv>

namespace vx::tk::posixvxm {

// The last caret counts: "a^b^2" gives "a^b" and 2. The fallback is stored first, so each early
// return leaves it in place.
void splitNazoId(const std::string& identifier, std::string& name, std::int32_t& index) {
    const std::size_t caret = identifier.rfind('^');
    index = -1;
    name = identifier;
    if (caret == std::string::npos)
        return;
    const char* begin = identifier.data() + caret + 1;
    const char* end = identifier.data() + identifier.size();
    std::int32_t parsed = 0;
    const auto [next, error] = std::from_chars(begin, end, parsed);
    // For "a^3x" the parse yields 3 but stops before the end, and "a^-1" yields a negative number;
    // both keep the whole text and -1.
    if (error != std::errc() || next != end || begin == end || parsed < 0)
        return;
    name = identifier.substr(0, caret);
    index = parsed;
}

DataStoreManager::DataStoreManager(sys::option::DataStore* userSettingsRoot,
                                   sys::option::DataStore* directorStore,
                                   IDisplayViewerProvider* viewerProvider)
    : sys::Identity("DataStoreManager", nullptr), sys::Logger::Logged("DataStoreManager"),
      vxm::DataStoreManager(userSettingsRoot, directorStore, viewerProvider) {}

void DataStoreManager::loadConfiguration(const std::string& viewerName,
                                         dez::ConfigurationPair& pair) {
    vxm::DataStoreManager::loadConfiguration(viewerName, pair);
    // Null for an absent source or one of another type; the provider is then not asked.
    auto* source = dynamic_cast<SourceConfiguration*>(pair.source.get());
    if (source == nullptr)
        return;
    const DeviceDescription description = viewerProvider().deviceDescription(viewerName);
    DisplayDeviceInfo info;
    splitNazoId(description.identifier, info.devicePath, info.outputIndex);
    info.announcementValue = description.announcementValue;
    info.descriptor = description.descriptor;
    info.arrival = description.arrival;
    source->setDeviceInfo(info);
}

std::unique_ptr<desktop::SourceConfiguration>
DataStoreManager::newSourceConfiguration(sys::geometry::Side::Enum) {
    return std::make_unique<SourceConfiguration>();
}

std::unique_ptr<desktop::SourceConfiguration> DataStoreManager::newSourceConfiguration() {
    return std::make_unique<SourceConfiguration>();
}

} // namespace vx::tk::posixvxm

#pragma once
// The director's configuration store: the general store, making the display side's source
// configurations and filling in, for a loaded pair, the adapter output the display belongs to.

#include "core/entry/director/VxmDataStoreManager.h"

namespace vx::tk::posixvxm {

class DataStoreManager : public vxm::DataStoreManager {
public:
    DataStoreManager(sys::option::DataStore* userSettingsRoot,
                     sys::option::DataStore* directorStore, IDisplayViewerProvider* viewerProvider);

    // As the general store, then asks the viewer provider for the device behind the name (a
    // wait for its thread; its failures reach the caller).
    void loadConfiguration(const std::string& viewerName, dez::ConfigurationPair& pair) override;
    // The same default record for every side.
    std::unique_ptr<desktop::SourceConfiguration>
    newSourceConfiguration(sys::geometry::Side::Enum side) override;
    std::unique_ptr<desktop::SourceConfiguration> newSourceConfiguration() override;
};

// The connection name and output index of a "name^index" identifier. An identifier without a
// "^" or with an index that is no number gives the whole text and -1.
void splitNazoId(const std::string& identifier, std::string& name, std::int32_t& index);

} // namespace vx::tk::posixvxm

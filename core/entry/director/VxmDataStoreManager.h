#pragma once
// The persistent memory of the display side: for every viewer, by a key chosen from its name or
// its monitor's identity, the pair of configurations the connection manager joins it with
// (under "Configurations\<key>\Source" and "...\Viewer" of the director store); a new pair made
// from the device's branding when nothing usable is stored; and the list of known devices
// ("KnownNazos").
//
// The stores and the viewer provider are borrowed. loadConfiguration and saveConfiguration run
// on the connection manager's thread, one at a time.

#include "core/dez/config/Configuration.h"
#include "core/entry/director/DesktopSourceConfiguration.h"
#include "core/entry/director/DisplayViewerProvider.h"
#include "core/platform/branding/DeviceBranding.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/option/DataStore.h"

#include <memory>
#include <string>
#include <vector>

namespace vx::tk::vxm {

class IKnownNazosStore {
public:
    virtual ~IKnownNazosStore() = default;
    // Sorted by bytes, without duplicates.
    virtual std::vector<std::string> knownNazos() = 0;
    virtual void addKnownNazo(const std::string& name) = 0;
};

// The monitor name of a display whose branding names none.
extern const char* const FallbackMonitorName;

class DataStoreManager : public virtual sys::Logger::Logged,
                         public dez::IConfigurationStore,
                         public IKnownNazosStore {
public:
    // Without a director store nothing is stored: every viewer gets a new, cloning pair.
    DataStoreManager(sys::option::DataStore* userSettingsRoot,
                     sys::option::DataStore* directorStore,
                     posixvxm::IDisplayViewerProvider* viewerProvider);

    // A stored pair that cannot be read (wrong type, failed checksum) is logged and replaced by
    // a new one; the stored groups stay until the pair is saved again.
    void loadConfiguration(const std::string& viewerName, dez::ConfigurationPair& pair) override;
    // A pair without a source or viewer configuration, or whose key comes out empty, is logged
    // and not saved.
    void saveConfiguration(const dez::ConfigurationPair& pair) override;
    virtual std::unique_ptr<desktop::SourceConfiguration>
    newSourceConfiguration(sys::geometry::Side::Enum side);
    virtual std::unique_ptr<desktop::SourceConfiguration> newSourceConfiguration();
    std::unique_ptr<posixvxm::ViewerConfiguration>
    newViewerConfiguration(const std::string& viewerName);

    std::vector<std::string> knownNazos() override;
    void addKnownNazo(const std::string& name) override;

    // The key the viewer's pair is stored under: its name when something is stored under it or
    // another available viewer shows a monitor of the same identity, else the monitor's
    // identity. Always passed through configurationKeyText.
    std::string configurationKey(const std::string& viewerName);

protected:
    posixvxm::IDisplayViewerProvider& viewerProvider() { return *viewerProvider_; }

private:
    bool loadSaved(const std::string& viewerName, dez::ConfigurationPair& pair);
    void createDefault(const std::string& viewerName, dez::ConfigurationPair& pair);
    void loadStoreless(const std::string& viewerName, dez::ConfigurationPair& pair);
    std::string monitorKey(const std::string& viewerName);
    void applyOnNewDevice(desktop::SourceConfiguration& source,
                          sys::devices::DeviceBranding& branding,
                          const posixvxm::ViewerInformation& info);
    void applyBranding(desktop::SourceConfiguration& source, sys::devices::DeviceBranding& branding,
                       const posixvxm::ViewerInformation& info);
    void applyActivitiesWhenDisabled(desktop::SourceConfiguration& source,
                                     sys::devices::DeviceBranding& branding);

    sys::option::DataStore* userSettingsRoot_;
    sys::option::DataStore* directorStore_;
    sys::option::DataStore* configurations_;
    posixvxm::IDisplayViewerProvider* viewerProvider_;
};

} // namespace vx::tk::vxm

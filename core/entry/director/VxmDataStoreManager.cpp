/*
 * Loads, makes and saves the source and viewer configurations of each viewer. Loading tries the
 * stored pair first and falls back to a default built from the device's branding, which is also
 * laid over a stored pair. Loading and saving both ask configurationKey for the group, so a change
 * to the key rules affects where old pairs are found. With no director store, loading makes a
 * cloning pair and saving does nothing. The list of known devices is a separate group of the same
 * store.
 */
#include "core/entry/director/VxmDataStoreManager.h"

#include "core/entry/director/ConfigurationKey.h"
#include "core/pixel/geometry/GeometryTexts.h"
#include "core/platform/branding/DeviceBrandingImpl.h"
#include "core/sys/errors/Exceptions.h"

#include <algorithm>

namespace vx::tk::vxm {

using behaviour::AllowedActivitiesWhenDetached;
using behaviour::OnNewDeviceActivity;

const char* const FallbackMonitorName = "USB Display";

namespace data_store_manager {
// These group names are part of the stored layout: after a rename, pairs and device lists saved
// earlier are no longer found.
const char* const Configurations = "Configurations";
const char* const KnownNazos = "KnownNazos";
const char* const SourceGroup = "Source";
const char* const ViewerGroup = "Viewer";

std::unique_ptr<sys::devices::DeviceBranding> brandingFor(sys::option::DataStore& root,
                                                          const posixvxm::ViewerInformation& info) {
    return std::make_unique<sys::devices::DeviceBrandingImpl>(info.pid, root, info.name);
}
} // namespace data_store_manager

// The Configurations group is requested with creation here, and configurations_ is null when there
// is no director store. Later methods test either pointer for that case.
DataStoreManager::DataStoreManager(sys::option::DataStore* userSettingsRoot,
                                   sys::option::DataStore* directorStore,
                                   posixvxm::IDisplayViewerProvider* viewerProvider)
    : sys::Identity("DataStoreManager", nullptr), sys::Logger::Logged("DataStoreManager"),
      userSettingsRoot_(userSettingsRoot), directorStore_(directorStore),
      configurations_(directorStore != nullptr
                          ? directorStore->child(data_store_manager::Configurations, true)
                          : nullptr),
      viewerProvider_(viewerProvider) {
    VX_LOG(sys::Logger::Debug) << (directorStore_ != nullptr ? "with" : "without")
                               << " a director store";
}

std::string DataStoreManager::monitorKey(const std::string& viewerName) {
    return configurationKeyText(viewerProvider_->viewerInformation(viewerName).monitorIdentity);
}

// Chooses between a key that follows the monitor and one that follows the viewer. Viewer A alone
// with identity MON gets "MON", so the pair is found again when the monitor moves to another port.
// If B shows MON as well, A gets "A" and B gets "B", which keeps the two pairs from overwriting
// each other.
std::string DataStoreManager::configurationKey(const std::string& viewerName) {
    const std::string nameKey = configurationKeyText(viewerName);
    // A group under the viewer's name wins before identities are compared, so a pair once saved by
    // name stays there even after the other monitor of that identity is gone.
    if (configurations_ != nullptr && configurations_->child(nameKey, false) != nullptr) {
        VX_LOG(sys::Logger::Verbose) << viewerName << ": stored under its name";
        return nameKey;
    }
    const posixvxm::ViewerInformation info = viewerProvider_->viewerInformation(viewerName);
    const std::string identityKey = configurationKeyText(info.monitorIdentity);
    // The fallback is the name the provider reports, not the one passed in. For a viewer the
    // provider does not know, the key therefore comes out empty, and callers neither load nor
    // save.
    if (identityKey.empty()) {
        VX_LOG(sys::Logger::Verbose) << viewerName << ": no monitor identity";
        return configurationKeyText(info.name);
    }
    for (const std::string& other : viewerProvider_->availableViewers()) {
        if (other != viewerName && monitorKey(other) == identityKey) {
            VX_LOG(sys::Logger::Verbose)
                << viewerName << ": its monitor's identity is shown by " << other << " too";
            return nameKey;
        }
    }
    VX_LOG(sys::Logger::Verbose) << viewerName << ": stored under its monitor's identity";
    return identityKey;
}

void DataStoreManager::loadConfiguration(const std::string& viewerName,
                                         dez::ConfigurationPair& pair) {
    if (directorStore_ == nullptr) {
        loadStoreless(viewerName, pair);
        return;
    }
    // A refused record and a missing one both end in createDefault. loadSaved fills the pair only
    // at its very end, so nothing of a half-read record is left in it.
    try {
        if (loadSaved(viewerName, pair))
            return;
    } catch (const dez::ConfigurationLoadError& error) {
        VX_LOG(sys::Logger::Error)
            << "the stored configuration of " << viewerName << " is refused (code 0x" << std::hex
            << error.getCode() << "); a new one is made";
    }
    createDefault(viewerName, pair);
    auto* source = dynamic_cast<desktop::SourceConfiguration*>(pair.source.get());
    auto* viewer = dynamic_cast<posixvxm::ViewerConfiguration*>(pair.viewer.get());
    if (source == nullptr)
        return;
    // Marks a pair that was not read from the store. A stored pair returned earlier and keeps the
    // flag it was saved with.
    source->setFirstConnect(true);
    desktop::O4VBehaviour o4v = source->o4VBehaviour();
    o4v.state = viewer != nullptr && viewer->contentHint() == posixvxm::contentHint::Video
                    ? desktop::O4VBehaviour::Enabled
                    : desktop::O4VBehaviour::Disabled;
    source->setO4VBehaviour(o4v);
}

// Returns false when there is no key, no group or only one of the two parts. Unreadable values
// surface as a ConfigurationLoadError from the load calls, which loadConfiguration catches.
bool DataStoreManager::loadSaved(const std::string& viewerName, dez::ConfigurationPair& pair) {
    const posixvxm::ViewerInformation info = viewerProvider_->viewerInformation(viewerName);
    const std::string key = configurationKey(viewerName);
    if (key.empty()) {
        VX_LOG(sys::Logger::Debug) << viewerName << " has no key";
        return false;
    }
    // Looked up without creating: an empty group left under the viewer's name would make
    // configurationKey choose that name from then on.
    sys::option::DataStore* group = configurations_->child(key, false);
    if (group == nullptr) {
        VX_LOG(sys::Logger::Debug) << "nothing stored for " << viewerName;
        return false;
    }
    sys::option::DataStore* viewerGroup = group->child(data_store_manager::ViewerGroup, false);
    sys::option::DataStore* sourceGroup = group->child(data_store_manager::SourceGroup, false);
    if (viewerGroup == nullptr || sourceGroup == nullptr) {
        VX_LOG(sys::Logger::Error)
            << "the stored configuration " << key << " lacks its source or viewer part";
        return false;
    }
    VX_LOG(sys::Logger::Verbose) << "loading " << viewerName << " from " << key;
    std::unique_ptr<posixvxm::ViewerConfiguration> viewer = newViewerConfiguration(viewerName);
    std::unique_ptr<desktop::SourceConfiguration> source = newSourceConfiguration();
    // Both parts load into local objects, so a throw from the second load does not leave the
    // caller with a new source and an old viewer.
    viewer->load(*viewerGroup);
    source->load(*sourceGroup);
    const auto branding = data_store_manager::brandingFor(*userSettingsRoot_, info);
    // Branding comes after the load and so overrides the stored monitor name and hardware id, and
    // possibly the stored behaviour when detached.
    applyBranding(*source, *branding, info);
    applyActivitiesWhenDisabled(*source, *branding);
    pair.source = std::move(source);
    pair.viewer = std::move(viewer);
    return true;
}

void DataStoreManager::createDefault(const std::string& viewerName, dez::ConfigurationPair& pair) {
    VX_LOG(sys::Logger::Debug) << "a new configuration for " << viewerName;
    const posixvxm::ViewerInformation info = viewerProvider_->viewerInformation(viewerName);
    const auto branding = data_store_manager::brandingFor(*userSettingsRoot_, info);
    // Right is the side used when the branding holds no ExtendPosition. The value must be loaded
    // before the source is made, as it is a constructor argument.
    sys::option::Enum<sys::geometry::Side::Enum> side("ExtendPosition", sys::geometry::Side::Right,
                                                      "", "");
    branding->loadOption("OnNewDevice", side);
    std::unique_ptr<posixvxm::ViewerConfiguration> viewer = newViewerConfiguration(viewerName);
    std::unique_ptr<desktop::SourceConfiguration> source = newSourceConfiguration(side.get());
    // The order matters: applyActivitiesWhenDisabled runs after applyOnNewDevice and may replace
    // its behaviour when detached. With Activity "Off" and ActivitiesWhenDisabled "Mirror", the
    // first call chooses disabling and the second changes that to cloning.
    applyOnNewDevice(*source, *branding, info);
    applyBranding(*source, *branding, info);
    applyActivitiesWhenDisabled(*source, *branding);
    // A new display starts without the video behaviour and with the automatic content hint.
    desktop::O4VBehaviour o4v = source->o4VBehaviour();
    o4v.state = desktop::O4VBehaviour::Disabled;
    source->setO4VBehaviour(o4v);
    viewer->setContentHint(posixvxm::contentHint::Auto);
    pair.source = std::move(source);
    pair.viewer = std::move(viewer);
}

// createDefault already chooses Mirror when the director store is null; this adds the way the
// clone is fitted and detaches the display.
void DataStoreManager::loadStoreless(const std::string& viewerName, dez::ConfigurationPair& pair) {
    VX_LOG(sys::Logger::Debug) << "no director store: " << viewerName << " gets a cloning display";
    createDefault(viewerName, pair);
    auto* source = dynamic_cast<desktop::SourceConfiguration*>(pair.source.get());
    if (source == nullptr) {
        VX_LOG(sys::Logger::Warn) << "the new configuration of " << viewerName
                                  << " is no desktop configuration";
        return;
    }
    source->setCloneBehaviour(desktop::CloneBehaviour::CropAndCenter);
    source->detachDisplay();
}

void DataStoreManager::applyOnNewDevice(desktop::SourceConfiguration& source,
                                        sys::devices::DeviceBranding& branding,
                                        const posixvxm::ViewerInformation& info) {
    sys::option::Enum<OnNewDeviceActivity::Enum> activity("Activity", OnNewDeviceActivity::Extend,
                                                          "", "");
    branding.loadOption("OnNewDevice", activity);
    OnNewDeviceActivity::Enum value = activity.get();
    // Without a valid monitor, only these three activities are kept. Primary and DockMode, which
    // would make the display primary, turn into Off.
    const bool plain = value == OnNewDeviceActivity::Off || value == OnNewDeviceActivity::Mirror ||
                       value == OnNewDeviceActivity::Extend;
    if (!info.monitorValid && !plain)
        value = OnNewDeviceActivity::Off;
    // Checked after the monitor rule, so a missing director store gives Mirror whatever the
    // branding or the monitor check chose.
    if (directorStore_ == nullptr)
        value = OnNewDeviceActivity::Mirror;
    switch (value) {
    case OnNewDeviceActivity::Off:
        source.disableWhenDetached();
        source.detachDisplay();
        break;
    case OnNewDeviceActivity::Mirror:
        source.cloneWhenDetached();
        source.detachDisplay();
        break;
    // Extend, Primary and DockMode leave the behaviour when detached as the source has it. Primary
    // and DockMode differ only in the flag passed to makePrimary.
    case OnNewDeviceActivity::Extend:
        source.attachDisplay();
        break;
    case OnNewDeviceActivity::Primary:
        source.attachDisplay();
        source.makePrimary(false);
        break;
    case OnNewDeviceActivity::DockMode:
        source.attachDisplay();
        source.makePrimary(true);
        break;
    }
}

void DataStoreManager::applyBranding(desktop::SourceConfiguration& source,
                                     sys::devices::DeviceBranding& branding,
                                     const posixvxm::ViewerInformation& info) {
    // An empty branding text counts as no name, so the source is given the fallback rather than an
    // empty monitor name.
    std::string name = branding.getText(sys::devices::MonitorNameText);
    if (name.empty())
        name = FallbackMonitorName;
    source.setMonitorName(name);
    source.setMonitorHardwareId(info.monitorHardwareId);
}

void DataStoreManager::applyActivitiesWhenDisabled(desktop::SourceConfiguration& source,
                                                   sys::devices::DeviceBranding& branding) {
    // MirrorOff is the value used when the branding holds none.
    sys::option::Enum<AllowedActivitiesWhenDetached::Enum> allowed(
        "ActivitiesWhenDisabled", AllowedActivitiesWhenDetached::MirrorOff, "", "");
    branding.loadOption("Capabilities", allowed);
    switch (allowed.get()) {
    case AllowedActivitiesWhenDetached::Mirror:
        source.cloneWhenDetached();
        source.setCloneAllowed(true);
        break;
    case AllowedActivitiesWhenDetached::Off:
        source.disableWhenDetached();
        source.setCloneAllowed(false);
        break;
    // Both behaviours are allowed here, so the one loaded from the store or set by
    // applyOnNewDevice stands.
    case AllowedActivitiesWhenDetached::MirrorOff:
        source.setCloneAllowed(true);
        break;
    }
}

// Writes the pair under the key that a load for the same viewer would choose now. That key can
// differ from the one it was loaded from, because it depends on which viewers are available.
void DataStoreManager::saveConfiguration(const dez::ConfigurationPair& pair) {
    if (!pair.source)
        return;
    if (configurations_ == nullptr) {
        VX_LOG(sys::Logger::Verbose) << "no director store: nothing saved";
        return;
    }
    const auto* viewer = dynamic_cast<const posixvxm::ViewerConfiguration*>(pair.viewer.get());
    if (viewer == nullptr) {
        VX_LOG(sys::Logger::Error) << "a pair without a viewer configuration is not saved";
        return;
    }
    // The name comes from the viewer configuration itself, as the caller passes none.
    const std::string viewerName = viewer->identity();
    const std::string key = configurationKey(viewerName);
    if (key.empty()) {
        VX_LOG(sys::Logger::Error) << "no key for the viewer " << viewerName << ": not saved";
        return;
    }
    // Moves a pair from its monitor's identity to the viewer's name. If A was saved as "MON" and B
    // now shows MON too, saving A removes "MON" and writes "A". The removal comes before the group
    // is created below, so even if both keys were equal the new group would survive.
    if (key == configurationKeyText(viewerName)) {
        const std::string identityKey = monitorKey(viewerName);
        // A viewer without a monitor identity is also keyed by name; the empty check keeps an
        // empty key from reaching the store.
        if (!identityKey.empty() && configurations_->child(identityKey, false) != nullptr) {
            configurations_->remove(identityKey);
            VX_LOG(sys::Logger::Debug)
                << "removed " << identityKey << ", now kept by " << viewerName;
        }
    }
    VX_LOG(sys::Logger::Verbose) << "saving " << viewerName << " under " << key;
    // Both parts are written, since loadSaved turns down a group that lacks one.
    sys::option::DataStore* group = configurations_->child(key, true);
    pair.source->save(*group->child(data_store_manager::SourceGroup, true));
    pair.viewer->save(*group->child(data_store_manager::ViewerGroup, true));
}

std::unique_ptr<desktop::SourceConfiguration>
DataStoreManager::newSourceConfiguration(sys::geometry::Side::Enum side) {
    return std::make_unique<desktop::SourceConfiguration>(side);
}

std::unique_ptr<desktop::SourceConfiguration> DataStoreManager::newSourceConfiguration() {
    return std::make_unique<desktop::SourceConfiguration>();
}

// Throws instead of returning null, so loadSaved and createDefault use the result unchecked.
std::unique_ptr<posixvxm::ViewerConfiguration>
DataStoreManager::newViewerConfiguration(const std::string& viewerName) {
    std::unique_ptr<posixvxm::ViewerConfiguration> configuration =
        viewerProvider_->newViewerConfiguration(viewerName);
    if (!configuration)
        throw sys::InternalError("the viewer provider made no viewer configuration", 0);
    return configuration;
}

std::vector<std::string> DataStoreManager::knownNazos() {
    std::vector<std::string> names;
    if (directorStore_ == nullptr)
        return names;
    if (sys::option::DataStore* known =
            directorStore_->child(data_store_manager::KnownNazos, false))
        known->valueNames(names);
    // std::unique removes only adjacent duplicates, so the sort must come first. Sorting is by
    // byte value, which puts "C" before "a".
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The device is recorded as the name of a value, so adding it twice leaves one entry, and
// knownNazos reads only the names. As the name passes through configurationKeyText, "USB\VID_1\2"
// is listed as "USB VID_1 2".
void DataStoreManager::addKnownNazo(const std::string& name) {
    if (directorStore_ == nullptr)
        return;
    directorStore_->child(data_store_manager::KnownNazos, true)
        ->set(configurationKeyText(name), "true", sys::option::Program);
}

} // namespace vx::tk::vxm

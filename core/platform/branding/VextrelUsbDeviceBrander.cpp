/*
 * Turns device arrivals into branding passes. Construction chooses an engine, lists three
 * interface classes and then registers with the manager; after that, onArrival collects paths
 * under the lock and hands them to the engine. A setting decides between the real engine and a
 * null one, and the choice is made once, at construction. The factory function lets the service
 * registry build the same brander without knowing its type.
 */
#include "core/platform/branding/VextrelUsbDeviceBrander.h"

#include "core/platform/branding/BrandingEngine.h"
#include "core/platform/branding/BrandingProvider.h"
#include "core/platform/branding/DevicePropertyGetter.h"
#include "core/platform/branding/DevicePropertySetter.h"
#include "core/platform/branding/UsbHubInterfaceNameGetter.h"
#include "core/platform/usb/DeviceInterfaceGuid.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/option/ValueOptions.h"
#include "core/sys/services/Services.h"

#include <exception>

namespace vx::tk::branding {

namespace {

// Reads the user's store first and falls back to the machine's when that throws; with no value in
// the store, the default false leaves branding on.
bool brandingDisabled(const sys::Logger::Logged& log) {
    sys::option::Bool disabled("DisableUsbDisplayAdapterBranding", false, "");
    try {
        sys::option::RegistryDataStore core("Core", true);
        disabled.load(core);
    } catch (const std::exception& error) {
        VX_LOG_AT(log, sys::Logger::Warn) << "the user's settings cannot be read (" << error.what()
                                          << "); the machine's decide whether adapters are branded";
        // A failure of this second read is not caught here and reaches the caller.
        sys::option::RegistryDataStore core("Core", false);
        disabled.load(core);
    }
    return disabled.get();
}

// Doubles as the test for a class this brander handles: null means that onArrival starts no pass.
const char* labelOf(const GUID& guid) {
    if (guid == sys::usb::deviceInterfaceGuid) {
        return "USB Display Adapters";
    }
    if (guid == networkAdapterGuid) {
        return "Network Adapters";
    }
    if (guid == audioInterfaceGuid) {
        return "Audio Adapters";
    }
    return nullptr;
}

} // namespace

std::unique_ptr<IBrandingEngine> createBrandingEngine(sys::usb::Bus* bus,
                                                      const sys::Logger::Logged& log) {
    if (brandingDisabled(log)) {
        return std::make_unique<NullBrandingEngine>();
    }
    return std::make_unique<BrandingEngine>(std::make_unique<BrandingProvider>(),
                                            std::make_unique<DevicePropertySetter>(),
                                            std::make_unique<DevicePropertyGetter>(),
                                            std::make_unique<UsbHubInterfaceNameGetter>(), bus);
}

VextrelUsbDeviceBrander::VextrelUsbDeviceBrander(sys::IPnPEventManager& manager,
                                                 std::unique_ptr<IBrandingEngine> engine)
    : sys::Logger::Logged("VextrelUsbDeviceBrander"), manager_(manager),
      engine_(std::move(engine)) {
    addEntries();
    // Registration comes last because the manager replays the devices already present during this
    // call, so onArrival can run before the constructor returns and needs the engine and the
    // entries in place.
    manager_.addClient(this);
}

VextrelUsbDeviceBrander::VextrelUsbDeviceBrander(sys::IPnPEventManager& manager, sys::usb::Bus* bus)
    : sys::Logger::Logged("VextrelUsbDeviceBrander"), manager_(manager) {
    // Passing *this as the log is sound here, since the Logged base is constructed before the body
    // runs.
    engine_ = createBrandingEngine(bus, *this);
    addEntries();
    manager_.addClient(this);
}

void VextrelUsbDeviceBrander::addEntries() {
    addInterface(sys::usb::deviceInterfaceGuid, sys::PnPArrival);
    addInterface(networkAdapterGuid, sys::PnPArrival);
    addInterface(audioInterfaceGuid, sys::PnPArrival);
}

// The body runs before the members are destroyed, so the client is removed while engine_ and lock_
// still exist.
VextrelUsbDeviceBrander::~VextrelUsbDeviceBrander() {
    manager_.removeClient(this);
}

void VextrelUsbDeviceBrander::onArrival(const GUID& interfaceGuid, const std::string& devicePath) {
    sys::ScopedLock guard(lock_);
    VX_LOG(sys::Logger::Verbose) << "arrival of " << devicePath;
    pending_.push_back(devicePath);
    const char* label = labelOf(interfaceGuid);
    if (label == nullptr) {
        // The path stays in pending_ and joins the next pass, under the class of the arrival that
        // starts it.
        return;
    }
    VX_LOG(sys::Logger::Debug) << "branding " << label;
    std::vector<std::string> paths;
    // The swap empties pending_ before the engine runs, so a pass that throws does not leave its
    // paths for the next one.
    paths.swap(pending_);
    engine_->brand(interfaceGuid, paths);
}

void installUsbDeviceBranderFactory(sys::usb::Bus* bus) {
    sys::setUsbDeviceBranderFactory(
        [bus](sys::IPnPEventManager& manager) -> std::unique_ptr<sys::Identity> {
            return std::make_unique<VextrelUsbDeviceBrander>(manager, bus);
        });
}

} // namespace vx::tk::branding

/*
 * Builds one device manager from the component factories of the first and the current generations
 * and adapts it to the interfaces the viewers use. Viewer calls pass straight through to the held
 * manager, while its availability events travel the other way, converted to the viewers' event
 * type and raised again. The object is the manager's event handler from the end of construction
 * until destruction begins. The component set at the end offers this class, the viewer provider
 * and the display source factory as callables.
 */
#include "core/entry/director/DisplayDeviceManager.h"

#include "core/device/firmware/FirmwarePolicy.h"
#include "core/device/manager/DeviceManagerFactory.h"
#include "core/entry/director/DisplaySources.h"
#include "core/manager/connection/KnownConnectionTypes.h"
#include "core/manager/legacy/Da2VadedaManager.h"
#include "core/manager/nazomanager/NazoManagerImpl.h"
#include "core/manager/strategy/DeviceManagerStrategyFactory.h"
#include "core/platform/usb/BusVxid.h"
#include "core/sys/errors/Exceptions.h"
#include "core/viewer/provider/DisplayViewerComponent.h"

namespace vx::tk::posixvxm {

namespace display_device_manager {
// Local adapters only.
constexpr std::uint32_t ListMask = 1;
} // namespace display_device_manager

// The manager's parts are given the enforcer and the registrar, so both are declared before
// manager_ and outlive it.
DisplayDeviceManager::DisplayDeviceManager(const DeviceManagerArguments& arguments)
    : enforcer_(nazo::vx3::device::createFirmwareCompatibilityEnforcer()), registrar_{
                                                                               {}, &noProperties_} {
    nazo::DeviceManagerStrategyFactory::ComponentFactories factories;
    factories.firstGeneration =
        nazo::createFirstGenerationComponentFactory(arguments.messageQueue, registrar_);
    // The queue and the hub are dereferenced here and must not be null; the quality settings are
    // passed on as a pointer.
    factories.currentGeneration = std::make_unique<nazo::vx3::device::DeviceManagerFactory>(
        arguments.qualitySettings, *enforcer_, *arguments.messageQueue, registrar_,
        *arguments.powerHub, sys::usb::BusVxid::instance());
    manager_ = nazo::createDeviceManager(std::make_unique<nazo::DeviceManagerStrategyFactory>(
        std::move(factories), std::make_unique<nazo::NazoManagerImplFactory>(),
        display_device_manager::ListMask, arguments.messageQueue, nazo::knownConnectionTypes()));
    manager_->nazo::DeviceManager::LocatorSource::addHandler(this);
}

DisplayDeviceManager::~DisplayDeviceManager() {
    // The handler comes off first, as the manager would otherwise still hold a pointer to this
    // object. The explicit reset then ends the manager while the enforcer, the registrar and the
    // base classes still exist.
    manager_->nazo::DeviceManager::LocatorSource::removeHandler(this);
    manager_.reset();
}

void DisplayDeviceManager::availableDevices(std::vector<std::string>& ids) {
    ids = manager_->availableDevices();
}

std::shared_ptr<viewer::nazo::NazoControl> DisplayDeviceManager::create(const nazo::NazoId& id,
                                                                        bool persistent) {
    return manager_->create(id, persistent);
}

void DisplayDeviceManager::suspend() {
    manager_->suspend();
}
void DisplayDeviceManager::resume() {
    manager_->resume();
}
void DisplayDeviceManager::monitorPowerOn() {
    manager_->monitorPowerOn();
}
void DisplayDeviceManager::monitorPowerOff() {
    manager_->monitorPowerOff();
}

void DisplayDeviceManager::handle(const sys::EventTemplate<nazo::NazoAvailabilityEvent>::Source*,
                                  const nazo::NazoAvailabilityEvent& event) {
    // The manager and the viewers each have their own event type of this name, so the fields are
    // copied one by one; a field added to both must be copied here too.
    viewer::nazo::NazoAvailabilityEvent forwarded;
    forwarded.kind = event.kind;
    forwarded.id = event.id;
    forwarded.client = event.client;
    viewer::nazo::NazoLocator::notify(forwarded);
}

DisplayComponents coreDisplayComponents() {
    // Nothing is built here: the three members are callables, run when the holder of the set wants
    // the part.
    DisplayComponents components;
    components.deviceManager =
        [](const DeviceManagerArguments& arguments) -> std::unique_ptr<IDeviceManager> {
        // Checked up front because the constructor dereferences both pointers.
        if (arguments.messageQueue == nullptr || arguments.powerHub == nullptr)
            throw sys::InternalError("The device manager needs the core's message queue and "
                                     "power hub",
                                     0);
        return std::make_unique<DisplayDeviceManager>(arguments);
    };
    components.viewerProvider = viewer::nazo::createDisplayViewerProvider;
    components.sources = createDisplaySource;
    return components;
}

} // namespace vx::tk::posixvxm

/*
 * Switches desktop composition by writing two values for the current user and then restarting the
 * compositor service. The service controller is obtained once, at construction, and shared by
 * stop, start and restart. The boolean results come from the service alone: a registry write that
 * fails is only logged. The factory picks the class before anything is opened, so a system above
 * Windows 7 never touches the service.
 */
#include "setup/support/driverinstaller/DwmController.h"

#include "core/sys/win32/WindowsVersion.h"
#include "os/Registry.h"

namespace vx::sys::win32 {

namespace {

constexpr const char* CompositorService = "uxsms";
constexpr const char* CompositionKey = "Software\\Microsoft\\Windows\\DWM";
constexpr std::uint32_t CompositionPolicy = 2;

} // namespace

DwmController::DwmController()
    : DwmController(
          service::openServiceController(CompositorService, os::service::ServiceAllAccess)) {}

DwmController::DwmController(std::unique_ptr<service::ServiceController> service)
    : Logged("DwmController"), service_(std::move(service)) {}

// Neither failure reaches the caller, so the restart follows either way. Without the key both
// values stay as they were; with it, a failed "Composition" does not hold back
// "CompositionPolicy".
void DwmController::writeComposition(std::uint32_t composition) {
    os::registry::OwnedKey key;
    const std::uint32_t error =
        os::registry::openKey(os::registry::hiveKey(os::registry::Hive::CurrentUser),
                              CompositionKey, os::registry::KeySetValue, key.receive());
    if (error != 0) {
        VX_LOG(Logger::Warn) << "composition settings not opened, left as they are: err=" << error;
        return;
    }
    const auto write = [&](const char* name, std::uint32_t number) {
        if (const std::uint32_t failure = os::registry::setValue(
                key.get(), name, os::registry::RegDword, &number, sizeof(number)))
            VX_LOG(Logger::Warn) << name << " not written: err=" << failure;
    };
    write("Composition", composition);
    write("CompositionPolicy", CompositionPolicy);
}

bool DwmController::enableComposition() {
    writeComposition(1);
    return restart();
}

bool DwmController::disableComposition() {
    writeComposition(0);
    return restart();
}

bool DwmController::stop() {
    return service_->stop();
}

bool DwmController::start() {
    return service_->start();
}

bool DwmController::restart() {
    return service_->restart();
}

// The limit itself still gets the real controller: code 9 does, code 10 does not. An exception
// from opening the service passes through to the caller.
std::unique_ptr<IDwmController> createDwmController(int windowsVersion) {
    if (windowsVersion > WindowsMultiPointServer)
        return std::make_unique<NullDwmController>();
    return std::make_unique<DwmController>();
}

std::unique_ptr<IDwmController> createDwmController() {
    return createDwmController(getWindowsVersion());
}

} // namespace vx::sys::win32

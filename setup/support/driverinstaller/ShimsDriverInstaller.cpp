/*
 * Puts the driver files in place, registers a boot-start loader service and a demand-start driver
 * service, and brings back saved driver settings. The full installation stops the old driver,
 * copies the files, waits for old registrations to go before making new ones, and handles settings
 * last. Steps that need a restart set the shared restartRequired_, which is never cleared here,
 * and let the sequence go on. The shorter installFilesAndServices() shares the copying and
 * registering but neither stops, waits nor touches settings.
 */
#include "setup/support/driverinstaller/ShimsDriverInstaller.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/time/StopWatch.h"
#include "core/sys/win32/RegistryExceptions.h"
#include "core/sys/win32/WindowsVersion.h"
#include "os/FileSystem.h"
#include "os/PerformanceCounter.h"
#include "os/Registry.h"
#include "setup/support/cleaner/IhvGraphicsChecker.h"
#include "setup/support/driverinstaller/ShimsDriverConstants.h"
#include "setup/support/driverinstaller/ShimsDriverKeys.h"
#include "setup/support/driverinstaller/VxkmdController.h"
#include "setup/support/registry/RegistryKeyFactory.h"
#include "setup/support/win32/FileOperations.h"
#include "setup/support/win32/RegistryUtilities.h"
#include "setup/support/win32/ServiceStart.h"
#include "setup/support/win32/SystemFacts.h"
#include "setup/support/win32/settings/KmdSettingsWriter.h"
#include "setup/support/win32/settings/PersistentSettingsApplier.h"

#include <exception>

namespace vx::tk::driverinstaller {

using namespace detail;
namespace Logger = sys::Logger;
using sys::SystemMessageException;
using sys::win32::registry::NarrowRegistryKeyFactory;

namespace {

// Polling every 100 ms for 5000 ms gives at most about 50 attempts to open the service in one
// wait.
constexpr std::int64_t ServiceRemovalWaitMs = 5000;
constexpr std::int32_t ServiceRemovalPollMs = 100;
constexpr int MultiPointServerVersion = 9;

} // namespace

// The two folders serve different readers: services are registered with the kernel's \SystemRoot
// form, which needs no drive letter at boot, while file operations use the ordinary path.
ShimsDriverInstaller::ShimsDriverInstaller(ShimsDriverEnvironment environment)
    : Logged("ShimsDriverInstaller"), environment_(std::move(environment)),
      serviceImageFolder_(L"\\SystemRoot\\system32\\drivers"),
      driversFolder_(sys::win32::getSystemDirectory(false) + L"\\drivers") {
    const sys::install::compatibility::IhvGraphicsChecker checker;
    // Being called from the constructor, isInstallUnfinished() runs this class's version even for
    // a derived object. When the marker is there, the adapters are not counted.
    if (isInstallUnfinished() || checker.hasMultipleAdapters()) {
        avoidAdapterSwitch_ = true;
        VX_LOG(Logger::Info) << "display adapters are not switched: a restart is asked instead";
    }
    intelDriverAtLeastMinimum_ = checker.hasIntelDriverAtLeastMinimum();
    intelDriverOfExactVersion_ = checker.hasIntelDriverOfExactVersion();
}

// Without a callback the first connect counts as pending.
bool ShimsDriverInstaller::firstConnectPending() const {
    return !environment_.firstConnectPending || environment_.firstConnectPending();
}

// The 0 given on failure matches neither the MultiPoint Server check nor the Windows 8 minimum.
// Only sys::Exception is turned into 0; other exceptions pass on.
int ShimsDriverInstaller::windowsVersion() const {
    try {
        return environment_.windowsVersion ? environment_.windowsVersion()
                                           : sys::win32::getWindowsVersion();
    } catch (const sys::Exception& failure) {
        // No version-specific step is taken for an unknown system.
        VX_LOG(Logger::Error) << "Windows version not read: " << sys::toNarrow(failure.message());
        return 0;
    }
}

bool ShimsDriverInstaller::hasSourceFolder() const {
    // An empty folder would make the copies read "\vxkmd.sys" at the root of the current drive,
    // where any user may put a file.
    if (!sourceFolder_.empty())
        return true;
    VX_LOG(Logger::Error) << "no folder of the new driver files was given";
    return false;
}

// One trace is enough, so a partly removed driver still counts as present. Files and the registry
// key are checked first; the services are opened only when those show nothing.
bool ShimsDriverInstaller::isPresent() {
    if (os::files::exists(driversFolder_ + L"\\" + LoaderFileName)) {
        VX_LOG(Logger::Info) << "driver loader file present";
        return true;
    }
    if (os::files::exists(driversFolder_ + L"\\" + DriverFileName)) {
        VX_LOG(Logger::Info) << "driver file present";
        return true;
    }
    if (shimsKeyFactory().exists(DriverServiceKey)) {
        VX_LOG(Logger::Info) << "driver service key present";
        return true;
    }
    // Catches a service that can still be opened although it reports itself missing. Any failure
    // to open it counts as not known, whatever the error code.
    const auto knownWithoutKey = [&](auto create, const char* name) {
        try {
            if (!create()->isMissing())
                return false;
            VX_LOG(Logger::Info) << "service " << name << " known without its key";
            return true;
        } catch (const SystemMessageException&) {
            return false;
        }
    };
    return knownWithoutKey(sys::win32::createVxkmdLdrController, LoaderServiceName) ||
           knownWithoutKey(sys::win32::createVxkmdController, DriverServiceName);
}

bool ShimsDriverInstaller::isInstallUnfinished() {
    return shimsKeyFactory().exists(UnfinishedMarkerKey);
}

// Exceptions derived from the two caught types end the sequence but not the caller. A restart
// asked for before the exception is still reported, so false means only that no restart was
// requested, not that every step was completed.
bool ShimsDriverInstaller::install() {
    try {
        installSteps();
    } catch (const sys::Exception& failure) {
        VX_LOG(Logger::Error) << "installation ended: " << sys::toNarrow(failure.message());
    } catch (const std::exception& failure) {
        VX_LOG(Logger::Error) << "installation ended: " << failure.what();
    }
    return restartRequired_;
}

void ShimsDriverInstaller::installSteps() {
    if (!hasSourceFolder())
        return;
    // Remembers a first installation, where there is no old service to wait for but a leftover
    // device must be looked for.
    bool driverServiceAbsent = false;
    try {
        if (stopDriverService())
            restartRequired_ = true;
    } catch (const SystemMessageException& failure) {
        // Error 1060 is the normal case of a new machine and asks for no restart. After any other
        // error the old driver may still be loaded, hence the restart.
        if (failure.getSystemError() == ErrorServiceDoesNotExist) {
            VX_LOG(Logger::Info) << "no driver service yet";
            driverServiceAbsent = true;
        } else {
            VX_LOG(Logger::Warn) << "driver service not stopped: err=" << failure.getSystemError();
            restartRequired_ = true;
        }
    }
    // Copying follows the stop because the file of a loaded driver cannot simply be overwritten.
    copyDriverFiles();
    waitForServiceRemoval(Service::Loader);
    installService(LoaderServiceName, os::service::BootStart, LoaderFileName);
    waitForServiceRemoval(Service::Driver);
    bool devicePresent = false;
    if (driverServiceAbsent) {
        // A device without a service means that an old driver is still loaded although its
        // registration is gone.
        if (sys::win32::isVxkmdDevicePresent()) {
            VX_LOG(Logger::Warn) << "driver device present without its service";
            devicePresent = true;
        }
    } else {
        waitForServiceRemoval(Service::Driver);
    }
    installService(DriverServiceName, os::service::DemandStart, DriverFileName);
    if (devicePresent) {
        // Started once and stopped, the driver lets go of the device of the old one.
        try {
            const auto controller = sys::win32::createVxkmdController();
            controller->start();
            controller->stop();
            // Reached only when neither start nor stop threw; an exception skips this wait and
            // asks for the restart directly.
            waitForDeviceRelease(1000, 100);
        } catch (const SystemMessageException& failure) {
            VX_LOG(Logger::Warn) << "driver not cycled: err=" << failure.getSystemError();
            restartRequired_ = true;
        }
    }
    // Must follow the registration, since the settings move into the driver's service key.
    // AddSources is checked afterwards so that a restored value that is too low is raised too.
    restoreDriverSettings();
    ensureAddSources();
    if (windowsVersion() == MultiPointServerVersion)
        forceBasicModeVideo();
    sys::win32::settings::PersistentSettingsApplier().apply();
}

// The state read after the stop request decides, not the request's own result: a driver still in
// use can accept the request and stay active. Failure to open the service is thrown, and
// installSteps() sorts it by error code.
bool ShimsDriverInstaller::stopDriverService() {
    const auto controller = sys::win32::createVxkmdController();
    controller->stop();
    if (controller->state() == sys::win32::service::Stopped) {
        VX_LOG(Logger::Info) << "driver service stopped";
        return false;
    }
    VX_LOG(Logger::Info) << "driver service still active: a restart is needed";
    return true;
}

// Each file is handled on its own, so one may be copied directly while the other has to wait for a
// restart.
void ShimsDriverInstaller::copyDriverFiles() {
    for (const wchar_t* name : {DriverFileName, LoaderFileName}) {
        const std::wstring file(name);
        const std::wstring target = driversFolder_ + L"\\" + file;
        if (sys::win32::copyFileLogged(sourceFolder_ + L"\\" + file, target, *this))
            continue;
        // The replacement takes name and extension apart: for "vxkmd.sys" the dot is at 5, giving
        // "vxkmd" and "sys".
        const std::size_t dot = file.rfind(L'.');
        sys::win32::replaceFileInUse(sourceFolder_ + L"\\" + file, driversFolder_,
                                     file.substr(0, dot), file.substr(dot + 1), *this);
        restartRequired_ = true;
    }
}

// The wait ends early only when the service can no longer be opened. A registration that nobody is
// deleting uses up the full 5000 ms, after which installService() revives it. Running out of time
// is no error and asks for no restart.
void ShimsDriverInstaller::waitForServiceRemoval(Service service) {
    // Other values must be turned away here, because the loop below would treat them as the
    // loader.
    if (service != Service::Driver && service != Service::Loader) {
        VX_LOG(Logger::Warn) << "no such driver service to wait for";
        return;
    }
    const sys::StopWatch watch(1);
    while (watch.elapsedMs() < ServiceRemovalWaitMs) {
        // A successful opening means that the service still exists. The controller is a temporary,
        // gone before the pause: Windows keeps a deleted service until its last handle is closed,
        // so holding one here could prolong the wait.
        try {
            if (service == Service::Driver)
                sys::win32::createVxkmdController();
            else
                sys::win32::createVxkmdLdrController();
        } catch (const SystemMessageException& failure) {
            if (failure.getSystemError() == ErrorServiceDoesNotExist)
                VX_LOG(Logger::Info) << "service gone";
            else
                VX_LOG(Logger::Warn) << "service not opened: err=" << failure.getSystemError();
            break;
        }
        os::sleepMilliseconds(ServiceRemovalPollMs);
    }
    VX_LOG(Logger::Debug) << "waited " << watch.elapsedMs() << " ms for the service's removal";
}

// Creation fails, for example, when the name is already registered; the existing entry then gets
// the wanted start type. That fallback passes on the name and start type but not the image path.
bool ShimsDriverInstaller::installService(const std::string& name, std::uint32_t startType,
                                          const std::wstring& fileName) {
    const std::wstring imagePath = serviceImageFolder_ + L"\\" + fileName;
    if (sys::win32::createKernelDriverService(sys::toWide(name), startType, imagePath)) {
        VX_LOG(Logger::Info) << "service " << name << " created";
        return true;
    }
    VX_LOG(Logger::Info) << "service " << name << " not created: reviving its registration";
    if (const std::uint32_t error = sys::win32::setServiceStart(*this, name, startType)) {
        VX_LOG(Logger::Error) << "service " << name << " not registered: err=" << error;
        return false;
    }
    VX_LOG(Logger::Info) << "service " << name << " registered again";
    return true;
}

// With 1000 and 100 the device is checked about ten times at most. Running out of time asks for a
// restart instead of failing.
void ShimsDriverInstaller::waitForDeviceRelease(std::int32_t timeoutMs, std::int32_t pollMs) {
    const sys::StopWatch watch(1);
    while (watch.elapsedMs() < timeoutMs) {
        if (!sys::win32::isVxkmdDevicePresent()) {
            VX_LOG(Logger::Debug) << "driver device released";
            return;
        }
        VX_LOG(Logger::Debug) << "driver device still open";
        os::sleepMilliseconds(static_cast<std::uint32_t>(pollMs));
    }
    VX_LOG(Logger::Warn) << "driver device not released: a restart is needed";
    restartRequired_ = true;
}

// A registry failure ends this step only; the installation goes on without the old settings and no
// restart is asked for.
void ShimsDriverInstaller::restoreDriverSettings() {
    try {
        const NarrowRegistryKeyFactory factory = shimsKeyFactory();
        moveKeyTree(factory.open(SettingsRestoreKey), factory.open(DriverServiceKey));
        VX_LOG(Logger::Info) << "driver settings restored";
    } catch (const sys::win32::registry::RegistryException& failure) {
        VX_LOG(Logger::Error) << "driver settings not restored: "
                              << sys::toNarrow(failure.message());
    }
}

// Raises the value but never lowers it: outside the Starter edition a stored 4 becomes 6, while an
// 8 stays.
void ShimsDriverInstaller::ensureAddSources() {
    const std::uint32_t minimum = sys::win32::isStarterEdition() ? 1 : 6;
    std::uint32_t current = 0;
    os::registry::OwnedKey key;
    std::uint32_t type = 0;
    // Goes in as the room available and comes back as the stored size, which is why it is compared
    // again after the query.
    std::uint32_t size = sizeof(current);
    if (os::registry::openKey(os::registry::hiveKey(os::registry::Hive::LocalMachine),
                              "SYSTEM\\CurrentControlSet\\Services\\vxkmd\\Device0",
                              os::registry::KeyRead, key.receive()) != 0 ||
        os::registry::queryValue(key.get(), "AddSources", &type, &current, &size) != 0 ||
        type != os::registry::RegDword || size != sizeof(current)) {
        VX_LOG(Logger::Info) << "AddSources not read: taken as 0";
        // The query may already have written into the variable before the type or size was found
        // wrong, so it is reset.
        current = 0;
    }
    if (current >= minimum)
        return;
    VX_LOG(Logger::Info) << "AddSources " << current << " raised to " << minimum;
    try {
        sys::win32::settings::KmdSettingsWriter().setAddSources(minimum);
    } catch (const sys::win32::settings::KmdSettingsWriter::Exception& failure) {
        VX_LOG(Logger::Error) << "AddSources not written: " << failure.what();
    }
}

void ShimsDriverInstaller::forceBasicModeVideo() {
    try {
        sys::win32::settings::KmdSettingsWriter().setForceBasicModeVideo(1);
        VX_LOG(Logger::Debug) << "basic-mode video forced";
    } catch (const sys::win32::settings::KmdSettingsWriter::Exception& failure) {
        VX_LOG(Logger::Error) << "ForceBasicModeVideo not written: " << failure.what();
    }
}

// Both registrations are tried, but only the driver's decides the result; a loader that fails is
// logged. A file that had to be replaced while in use shows in restartRequired_, not in the return
// value.
bool ShimsDriverInstaller::installFilesAndServices() {
    if (!hasSourceFolder())
        return false;
    copyDriverFiles();
    installService(LoaderServiceName, os::service::BootStart, LoaderFileName);
    return installService(DriverServiceName, os::service::DemandStart, DriverFileName);
}

// Builds a temporary installer, so the constructor's adapter and driver checks run on every call
// as well.
bool isShimsDriverPresent() {
    return ShimsDriverInstaller().isPresent();
}

} // namespace vx::tk::driverinstaller

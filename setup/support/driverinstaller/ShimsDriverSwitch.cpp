// Switching the installed driver off and on, checking it and removing it.

#include "setup/support/driverinstaller/ShimsDriverInstaller.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/win32/RegistryExceptions.h"
#include "os/FileSystem.h"
#include "os/Registry.h"
#include "setup/support/driverinstaller/DwmController.h"
#include "setup/support/driverinstaller/ShimsDriverConstants.h"
#include "setup/support/driverinstaller/ShimsDriverKeys.h"
#include "setup/support/driverinstaller/VxkmdController.h"
#include "setup/support/registry/RegistryKeyFactory.h"
#include "setup/support/win32/DisplayAdapters.h"
#include "setup/support/win32/FileOperations.h"
#include "setup/support/win32/RegistryUtilities.h"

namespace vx::tk::driverinstaller {

using namespace detail;
namespace Logger = sys::Logger;
using sys::SystemMessageException;
using sys::win32::registry::NarrowRegistryKeyFactory;

// The restart answer is handed over before any check, so the caller has it even when a service
// cannot be opened. More than a look: isLoaderGood may start the loader.
bool ShimsDriverInstaller::checkInstallation(bool& restartRequired) {
    restartRequired = restartRequired_;
    VX_LOG(Logger::Info) << "checking the driver installation";
    try {
        // Both results are taken before they are combined, so a bad loader does not keep the
        // driver's own problem out of the log. Only an exception from the first check skips the
        // second.
        const bool loaderGood = isLoaderGood();
        const bool driverGood = isDriverGood();
        return loaderGood && driverGood;
    } catch (const SystemMessageException& failure) {
        VX_LOG(Logger::Warn) << "driver service not opened: err=" << failure.getSystemError();
        return false;
    }
}

bool ShimsDriverInstaller::isLoaderGood() {
    // Opened before the file test, so a service that cannot be opened leaves by exception to
    // checkInstallation, whether or not the file is there.
    const auto loader = sys::win32::createVxkmdLdrController();
    if (!os::files::exists(driversFolder_ + L"\\" + LoaderFileName)) {
        VX_LOG(Logger::Info) << "driver loader file missing";
        return false;
    }
    switch (loader->state()) {
    case sys::win32::service::Stopped:
        // A stopped loader is judged by really starting it; on success the check leaves it
        // running.
        if (loader->start())
            return true;
        VX_LOG(Logger::Info) << "driver loader does not start";
        return false;
    case sys::win32::service::Running:
        // Running is not enough: Windows drops a service marked for deletion once it has stopped
        // and its handles are closed.
        if (!loader->isMarkedForDeletion())
            return true;
        VX_LOG(Logger::Info) << "driver loader is marked for deletion";
        return false;
    // The states in between, such as a start or stop still pending, count as bad; nothing here
    // waits for them to settle.
    default:
        VX_LOG(Logger::Info) << "driver loader is neither running nor stopped";
        return false;
    }
}

bool ShimsDriverInstaller::isDriverGood() {
    if (!os::files::exists(driversFolder_ + L"\\" + DriverFileName)) {
        VX_LOG(Logger::Info) << "driver file missing";
        return false;
    }
    if (sys::win32::createVxkmdController()->isMarkedForDeletion()) {
        VX_LOG(Logger::Info) << "driver service is marked for deletion";
        return false;
    }
    // backUpDriverSettings moves this key away, so a driver whose settings now lie only in the
    // backup is reported as not good.
    if (!shimsKeyFactory().exists(DriverSettingsKey)) {
        VX_LOG(Logger::Info) << "driver settings key missing";
        return false;
    }
    return true;
}

// Runs in a fixed order: marker, settings backup, compositor, loader, display adapters. A step
// that fails is logged and the next one still runs; the caller learns of a needed restart through
// restartRequired_, which checkInstallation hands out.
void ShimsDriverInstaller::disable() {
    const NarrowRegistryKeyFactory factory = shimsKeyFactory(true);
    try {
        // Made before anything is changed and flushed at once, so a switch that is cut off leaves
        // a trace. It also outlasts a completed disable, since enable is what deletes it.
        factory.create(UnfinishedMarkerKey);
    } catch (const sys::win32::registry::RegistryException& failure) {
        VX_LOG(Logger::Error) << "unfinished-switch marker not made: "
                              << sys::toNarrow(failure.message());
    }
    backUpDriverSettings();
    // Asked once and kept, so the compositor and the adapters are treated alike even if the answer
    // changes meanwhile.
    const bool firstConnect = firstConnectPending();
    if (firstConnect) {
        VX_LOG(Logger::Info) << "first connection pending: the compositor is left alone";
    } else if (controlService(Service::Compositor, false)) {
        VX_LOG(Logger::Info) << "compositor stopped";
    } else {
        VX_LOG(Logger::Warn) << "compositor not stopped";
    }
    if (controlService(Service::Loader, false))
        VX_LOG(Logger::Info) << "driver loader stopped";
    else
        VX_LOG(Logger::Warn) << "driver loader not stopped";
    // The adapters are restarted only when neither flag forbids it, and a false result means no
    // reboot is needed. With a first connection pending, the call is skipped and restartRequired_
    // becomes true. The early return leaves the flag as it was, so an earlier true is kept.
    if (!firstConnect && !avoidAdapterSwitch_ && !sys::win32::restartDisplayAdapters(*this, false))
        return;
    restartRequired_ = true;
}

void ShimsDriverInstaller::backUpDriverSettings() {
    const NarrowRegistryKeyFactory factory = shimsKeyFactory(true);
    // An existing backup is never overwritten: on a second disable the first copy stays, and the
    // current settings key is left where it is.
    if (factory.exists(SettingsBackupKey))
        return;
    VX_LOG(Logger::Warn) << "no backup of the driver settings yet: making it";
    try {
        moveKeyTree(factory.open(DriverSettingsKey), factory.create(SettingsBackupKey));
        VX_LOG(Logger::Info) << "driver settings moved into the backup";
    } catch (const sys::win32::registry::RegistryException& failure) {
        VX_LOG(Logger::Error) << "driver settings not backed up: "
                              << sys::toNarrow(failure.message());
    }
}

// Goes the opposite way to disable: the loader first, then the adapters, the compositor last.
// Failures are logged and do not stop the later steps.
void ShimsDriverInstaller::enable() {
    if (controlService(Service::Loader, true))
        VX_LOG(Logger::Info) << "driver loader started";
    else
        VX_LOG(Logger::Error) << "driver loader not started";
    const bool firstConnect = firstConnectPending();
    // Where the adapters must not be touched, the reboot takes the place of their restart;
    // otherwise restartDisplayAdapters decides, and its false leaves the flag unchanged.
    if (firstConnect || avoidAdapterSwitch_)
        restartRequired_ = true;
    else if (sys::win32::restartDisplayAdapters(*this, true))
        restartRequired_ = true;
    if (firstConnect)
        VX_LOG(Logger::Info) << "first connection pending: the compositor is left alone";
    else if (controlService(Service::Compositor, true))
        VX_LOG(Logger::Info) << "compositor started";
    else
        VX_LOG(Logger::Warn) << "compositor not started";
    try {
        const NarrowRegistryKeyFactory factory = shimsKeyFactory();
        // The marker goes only after the services and adapters have been handled, so an
        // interrupted enable still shows as unfinished. Since exists answers false for any
        // registry failure, a marker that cannot be opened is passed over without a warning.
        if (factory.exists(UnfinishedMarkerKey)) {
            factory.open(UnfinishedMarkerKey).deleteKey();
            VX_LOG(Logger::Info) << "unfinished-switch marker deleted";
        }
    } catch (const sys::win32::registry::RegistryException& failure) {
        VX_LOG(Logger::Warn) << "unfinished-switch marker not deleted: "
                             << sys::toNarrow(failure.message());
    }
    grantPackageAccess();
}

// False covers both a service that could not be opened and one that did not change state; only the
// first is logged here.
bool ShimsDriverInstaller::controlService(Service service, bool start) {
    try {
        if (service == Service::Compositor) {
            const auto compositor = sys::win32::createDwmController(windowsVersion());
            return start ? compositor->start() : compositor->stop();
        }
        // Any service that is neither Compositor nor Driver ends up as the loader.
        const auto controller = service == Service::Driver ? sys::win32::createVxkmdController()
                                                           : sys::win32::createVxkmdLdrController();
        return start ? controller->start() : controller->stop();
    } catch (const SystemMessageException& failure) {
        VX_LOG(Logger::Warn) << "service not opened: err=" << failure.getSystemError();
        return false;
    }
}

bool ShimsDriverInstaller::uninstall() {
    // Everything that can go goes; the result says whether all of it went.
    bool removed = removeService(Service::Loader, LoaderServiceName);
    // The call stands left of && so that it runs even after the loader's removal failed: with
    // removed false and a result of true, the driver is still removed and removed stays false.
    removed = removeService(Service::Driver, DriverServiceName) && removed;
    for (const wchar_t* name : {DriverFileName, LoaderFileName}) {
        const std::wstring file = driversFolder_ + L"\\" + name;
        if (os::files::exists(file))
            sys::win32::deleteFileLogged(file, *this);
        // Looking again, rather than relying on the delete call, decides the result; a file that
        // was never there counts as removed.
        if (os::files::exists(file))
            removed = false;
    }
    VX_LOG(removed ? Logger::Info : Logger::Error)
        << (removed ? "driver removed" : "driver not completely removed");
    return removed;
}

bool ShimsDriverInstaller::removeService(Service service, const std::string& name) {
    try {
        const auto controller = service == Service::Driver ? sys::win32::createVxkmdController()
                                                           : sys::win32::createVxkmdLdrController();
        if (!controller->remove()) {
            VX_LOG(Logger::Error) << "service " << name << " not removed";
            return false;
        }
    } catch (const SystemMessageException& failure) {
        // A service that does not exist is already what the caller wants, so repeating an
        // uninstall can still succeed. Any other opening error counts as a failure.
        if (failure.getSystemError() == ErrorServiceDoesNotExist) {
            VX_LOG(Logger::Info) << "service " << name << " not installed";
            return true;
        }
        VX_LOG(Logger::Error) << "service " << name
                              << " not opened for removal: err=" << failure.getSystemError();
        return false;
    }
    // Reached only after a successful remove, and after the controller was destroyed at the end of
    // the try block.
    sys::win32::markServiceForDeletion(*this, name);
    return true;
}

} // namespace vx::tk::driverinstaller

/*
 * Decides whether a device keeps its own handle or gets a simulated one built around it.
 * createSimulatedHandle looks for a marker in the path, then asks simulatorsEnabled, checks the
 * name and fetches the channel factory; the first check that fails returns the handle it was
 * given, so a refused simulator leaves the device usable. The option is loaded anew for each path
 * with a marker, and not at all for ordinary devices.
 */
#include "core/platform/usb/simulators/SimulatedHandle.h"

#include "core/platform/usb/simulators/PipeBackedUsbHandleImpl.h"
#include "core/platform/usb/simulators/SimulatorNames.h"
#include "core/platform/usb/simulators/TcpBackedUsbHandleImpl.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/option/ValueOptions.h"
#include "core/sys/settings/PersistExceptions.h"

namespace vx::sys::usb {

bool simulatorsEnabled() {
    try {
        option::RegistryDataStore core("Core", false);
        option::Bool enabled("EnableUsbSimulators", false,
                             "let device paths that name a simulator use it");
        // Must come before load, so that the restriction is in force when the value is read.
        enabled.setMachineOnly(true);
        enabled.load(core);
        return enabled.get();
    } catch (const PersistException& failure) {
        const Logger::Logged reader("SimulatedHandle");
        VX_LOG_AT(reader, Logger::Warn) << "\"EnableUsbSimulators\" not read: " << failure.what();
        return false;
    }
}

std::shared_ptr<Handle> createSimulatedHandle(std::shared_ptr<Handle> handle,
                                              const std::string& devicePath, bool dfu) {
    const std::size_t pipe = devicePath.find(PipeSimulatorMarker);
    const std::size_t tcp = devicePath.find(TcpSimulatorMarker);
    if (pipe == std::string::npos && tcp == std::string::npos)
        return handle;
    // A path with both markers counts as a pipe simulator. The name keeps its marker:
    // "x#VX_PIPE_NAZOSIM_1" gives "VX_PIPE_NAZOSIM_1".
    const std::string name = devicePath.substr(pipe != std::string::npos ? pipe : tcp);
    const Logger::Logged logger("SimulatedHandle");
    if (!simulatorsEnabled()) {
        VX_LOG_AT(logger, Logger::Warn)
            << "the device names the simulator " << name
            << " but simulators are not enabled (\"EnableUsbSimulators\"): the device is used";
        return handle;
    }
    // A single other character between the marker and the end of the path is enough to refuse the
    // simulator.
    if (!isPlainSimulatorName(name)) {
        VX_LOG_AT(logger, Logger::Error) << "the simulator name " << name << " is not plain text";
        return handle;
    }
    ISimulatorChannelFactory* channels = simulatorChannelFactory();
    if (channels == nullptr) {
        VX_LOG_AT(logger, Logger::Error) << "no simulator channels for " << name;
        return handle;
    }
    if (pipe != std::string::npos)
        return std::make_shared<PipeBackedUsbHandleImpl>(std::move(handle), name, dfu, *channels);
    return std::make_shared<TcpBackedUsbHandleImpl>(std::move(handle), name, dfu, *channels);
}

} // namespace vx::sys::usb

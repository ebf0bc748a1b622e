/*
 * Switches PCI display adapters on or off and works out whether the machine must restart for it.
 * restartDisplayAdapters first asks isVxDisplayAdapterPending, which reads the adapters through
 * DevicesReader, and touches no adapter when one is waiting already. Otherwise it takes the
 * adapters in turn: the switch, then the install flags, then the node status. An adapter that
 * fails or asks for a restart does not stop the ones after it.
 */
#include "setup/support/win32/DisplayAdapters.h"

#include "os/DeviceSetup.h"
#include "os/Error.h"
#include "setup/support/win32/DeviceQueries.h"
#include "setup/support/win32/DevicesReader.h"

#include <string>

namespace vx::sys::win32 {

namespace {

// Problems that enabling an adapter leaves until the machine restarts: disabled (22) and
// "needs restart" (14, CM_PROB_NEED_RESTART). The number is compared, never tested as a mask:
// other problems (a missing driver, a failed start) are no reason to restart.
constexpr std::uint32_t ProblemNeedRestart = 14;
constexpr std::uint32_t ProblemDisabled = 22;

bool clearedByRestart(std::uint32_t problem) {
    return problem == ProblemNeedRestart || problem == ProblemDisabled;
}

} // namespace

bool isVxDisplayAdapterPending() {
    DevicesReader reader;
    for (const DeviceRecord& record : reader.readDisplayAdapters()) {
        // The search is case-sensitive and matches anywhere in the id. status holds flag bits,
        // unlike a problem number, so a mask is right here and either bit is enough.
        if (record.hardwareId.find(L"Vextrel") != std::wstring::npos &&
            (record.status & (os::devices::DnNeedRestart | os::devices::DnWillBeRemoved)) != 0)
            return true;
    }
    return false;
}

bool restartDisplayAdapters(const Logger::Logged& log, bool enable) {
    if (isVxDisplayAdapterPending()) {
        VX_LOG_AT(log, Logger::Info) << "a display adapter waits for a restart already";
        return true;
    }
    os::devices::Guid displayClass = {};
    if (!os::devices::classGuidFromName("display", displayClass)) {
        VX_LOG_AT(log, Logger::Error) << "the display class is not known: err=" << os::lastError();
        return false;
    }
    const auto set = device::openClassDevices(displayClass, false);
    unsigned restarts = 0;
    for (std::uint32_t index = 0;; ++index) {
        os::devices::DeviceRecord record;
        if (set->get() == nullptr || !os::devices::enumDevice(set->get(), index, record))
            break;
        std::string id(200, '\0');
        if (!os::devices::instanceId(record.instance, id.data(), 200))
            continue;
        id.resize(id.find('\0'));
        // An id such as "ROOT\DISPLAY\0000" belongs to another enumerator, so that adapter is
        // passed over.
        if (id.rfind("PCI\\", 0) != 0)
            continue;
        VX_LOG_AT(log, Logger::Info) << (enable ? "enabling " : "disabling ") << id;
        if (const std::uint32_t error =
                os::devices::changeDeviceState(set->get(), record, enable)) {
            VX_LOG_AT(log, Logger::Error)
                << id << " not switched: err=" << error << "; a restart will switch it";
            ++restarts;
            continue;
        }
        // When the flags cannot be read or ask for nothing, the node status below still decides.
        std::uint32_t flags = 0;
        if (os::devices::deviceInstallFlags(set->get(), record, flags) &&
            (flags & (os::devices::DiNeedRestart | os::devices::DiNeedReboot)) != 0) {
            VX_LOG_AT(log, Logger::Info) << id << " needs a restart (install flags)";
            ++restarts;
            continue;
        }
        std::uint32_t status = 0;
        std::uint32_t problem = 0;
        if (os::devices::devNodeStatus(record.instance, status, problem) != 0)
            continue;
        if ((status & os::devices::DnNeedRestart) != 0) {
            VX_LOG_AT(log, Logger::Info) << id << " needs a restart (node status)";
            ++restarts;
        }
        // Asked only after enabling, because problem 22 is the normal state of an adapter just
        // disabled. One adapter may be counted both here and above; that does no harm, since the
        // result only tells zero from non-zero.
        if (enable && (status & os::devices::DnHasProblem) != 0 && clearedByRestart(problem)) {
            VX_LOG_AT(log, Logger::Info) << id << " has problem " << problem << " until a restart";
            ++restarts;
        }
    }
    return restarts != 0;
}

} // namespace vx::sys::win32

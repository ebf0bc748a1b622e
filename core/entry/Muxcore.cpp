/*
 * Turns the two exported calls into one start and one stop of the core, serialised by a single
 * mutex. Initialisation copies the host's table, fills the slots, brings up logging and error
 * handlers and passes on the monitor callbacks, then opens the gate and starts the core. Unload
 * runs gate first, core second. Exceptions end here as -1, because the caller is a C interface.
 */
#include "core/entry/Muxcore.h"

#include "core/entry/EntryGate.h"
#include "core/entry/EntrySlots.h"
#include "core/entry/HostRecord.h"
#include "core/entry/VxidPosixVxm.h"
#include "core/entry/desktop/VxidDesktopManagerImpl.h"
#include "core/sys/errors/ErrorHandlers.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/logger/LogSystem.h"

#include <mutex>

namespace vx::tk::WindowsDrivers::IndirectDisplay {

namespace muxcore_exports {

// The host calls the exports one at a time; this keeps two hosts that do not from meeting
// half-way.
std::mutex& lifecycleLock() {
    static std::mutex lock;
    return lock;
}

const sys::Logger::Logged& entryLog() {
    static const sys::Logger::Logged log("muxcore entry");
    return log;
}

std::int32_t initialize(const _MUXCOREDDI_HOST* host, _MUXCOREDDI_ENTRY* entry) {
    namespace Logger = sys::Logger;
    if (host == nullptr || entry == nullptr)
        return ResultInvalidArgument;
    std::lock_guard guard(lifecycleLock());
    EntryGate& gate = EntryGate::instance();
    // The open gate doubles as the mark of a running core, so a refused second call leaves the
    // host record and slots as they were.
    if (gate.isOpen()) {
        VX_LOG_AT(entryLog(), Logger::Error)
            << "muxcoreInitialize called again without muxcoreUnload: refused";
        return ResultFailed;
    }
    // Copied before line-up of the callbacks below, which keep a pointer into this record rather
    // than into the host's own table.
    hostRecord() = *host;
    fillEntryTable(*entry);
    Logger::initialise("VextrelManager", Logger::Info, Logger::UseDebugDirectory, std::string());
    sys::installErrorHandlers();
    VxidDesktopManagerImpl::instance().setHostCallbacks(&hostRecord().monitor);
    // Opened before the start so that slots called while the core comes up get through; a nonzero
    // result closes it again, which also lets a later initialisation pass the check above.
    gate.open();
    const std::int32_t result = startCoreGuarded();
    if (result != 0)
        gate.close();
    return result;
}

std::int32_t unload() {
    std::lock_guard guard(lifecycleLock());
    EntryGate::instance().close();
    return stopCoreGuarded();
}

// An error that escaped before the guards: logged when the log system can take it.
std::int32_t escaped(const char* what) {
    // Logging can itself throw, and nothing may leave from here.
    try {
        VX_LOG_AT(entryLog(), sys::Logger::Error)
            << what << " failed: " << sys::describeCurrentException();
    } catch (...) {
    }
    return ResultFailed;
}

} // namespace muxcore_exports

} // namespace vx::tk::WindowsDrivers::IndirectDisplay

extern "C" {

std::int32_t muxcoreInitialize(const _MUXCOREDDI_HOST* host, _MUXCOREDDI_ENTRY* entry) {
    try {
        return vx::tk::WindowsDrivers::IndirectDisplay::muxcore_exports::initialize(host, entry);
    } catch (...) {
        return vx::tk::WindowsDrivers::IndirectDisplay::muxcore_exports::escaped(
            "muxcoreInitialize");
    }
}

std::int32_t muxcoreUnload() {
    try {
        return vx::tk::WindowsDrivers::IndirectDisplay::muxcore_exports::unload();
    } catch (...) {
        return vx::tk::WindowsDrivers::IndirectDisplay::muxcore_exports::escaped("muxcoreUnload");
    }
}

} // extern "C"

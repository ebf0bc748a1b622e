/*
 * Makes one pass through the NVIDIA settings kit: initialize, create a session, load, find,
 * delete, save, destroy the session. Failures are logged and not reported to the caller. Once the
 * session exists there is no early return, so its destruction is reached whether or not loading,
 * finding or deleting worked.
 */
#include "setup/support/cleaner/NvidiaApi.h"

#include "core/sys/logger/Logged.h"
#include "core/sys/text/Utf16Text.h"
#include "os/NvApi.h"

namespace vx::sys::install::NvidiaApi {

namespace {

// Success is silent, so a call's status can be passed in directly.
void logStatus(const Logger::Logged& log, const char* call, os::nvapi::Status status) {
    if (status != os::nvapi::StatusOk)
        VX_LOG_AT(log, Logger::Error) << call << " failed: " << os::nvapi::errorMessage(status);
}

} // namespace

void deleteProfile(const std::wstring& profileName) {
    const Logger::Logged log("NvidiaApi");
    const std::u16string name = utf16Units(profileName);
    // Counted in UTF-16 units, so a character outside the basic plane takes two.
    if (name.size() > os::nvapi::MaxNameLength) {
        VX_LOG_AT(log, Logger::Error)
            << "profile name of " << name.size() << " units is longer than the kit takes";
        return;
    }
    // Machines without NVIDIA's driver have no kit: nothing to delete, and no failure.
    if (const os::nvapi::Status status = os::nvapi::initialize()) {
        VX_LOG_AT(log, Logger::Info)
            << "no NVIDIA driver settings to change: " << os::nvapi::errorMessage(status);
        return;
    }
    os::nvapi::Session session = nullptr;
    if (const os::nvapi::Status status = os::nvapi::createSession(session)) {
        logStatus(log, "NvAPI_DRS_CreateSession", status);
        return;
    }
    // Settings that were not loaded are never saved: saving them would replace every profile of
    // the driver with an empty set.
    const os::nvapi::Status loaded = os::nvapi::loadSettings(session);
    if (loaded != os::nvapi::StatusOk) {
        logStatus(log, "NvAPI_DRS_LoadSettings", loaded);
    } else {
        os::nvapi::Profile profile = nullptr;
        const os::nvapi::Status found = os::nvapi::findProfileByName(session, name, profile);
        if (found == os::nvapi::StatusOk)
            logStatus(log, "NvAPI_DRS_DeleteProfile", os::nvapi::deleteProfile(session, profile));
        else if (found != os::nvapi::StatusProfileNotFound)
            logStatus(log, "NvAPI_DRS_FindProfileByName", found);
    }
    // The deletion reaches the driver's stored settings only with this save, which must come
    // before the session is destroyed. It also runs when no profile was deleted.
    if (loaded == os::nvapi::StatusOk)
        logStatus(log, "NvAPI_DRS_SaveSettings", os::nvapi::saveSettings(session));
    logStatus(log, "NvAPI_DRS_DestroySession", os::nvapi::destroySession(session));
}

} // namespace vx::sys::install::NvidiaApi

#include "setup/support/cleaner/NvidiaApi.h"

#include "core/sys/logger/Logged.h"
#include "os/NvApi.h"

namespace vx::sys::install::NvidiaApi {

namespace {

void logStatus(const Logger::Logged& log, const char* call, os::nvapi::Status status) {
    if (status != os::nvapi::StatusOk)
        VX_LOG_AT(log, Logger::Error) << call << " failed: " << os::nvapi::errorMessage(status);
}

} // namespace

void deleteProfile(const std::wstring& profileName) {
    const Logger::Logged log("NvidiaApi");
    std::u16string name;
    for (const wchar_t c : profileName) {
        const auto unit = static_cast<std::uint32_t>(c);
        if (unit > 0xFFFF) {
            name.push_back(static_cast<char16_t>(0xD800 + ((unit - 0x10000) >> 10)));
            name.push_back(static_cast<char16_t>(0xDC00 + ((unit - 0x10000) & 0x3FF)));
        } else {
            name.push_back(static_cast<char16_t>(unit));
        }
    }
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
    if (loaded == os::nvapi::StatusOk)
        logStatus(log, "NvAPI_DRS_SaveSettings", os::nvapi::saveSettings(session));
    logStatus(log, "NvAPI_DRS_DestroySession", os::nvapi::destroySession(session));
}

} // namespace vx::sys::install::NvidiaApi

/*
 * Decides whether a path can be changed only by a fixed set of accounts. Both public checks run
 * the same loop in onlyTrusted and differ only in the system query that collects the account
 * identifiers and in the word put into the log line.
 */
#include "core/device/firmware/FirmwareFileAccess.h"

#include "core/sys/text/StringUtils.h"
#include "os/Security.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vx::nazo::vx3::device {

namespace {
constexpr std::array<const char*, 3> trustedWriters = {
    "S-1-5-18",                                                       // the system
    "S-1-5-32-544",                                                   // the administrators
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", // the installer service
};
} // namespace

namespace {
using SidQuery = std::uint32_t (*)(const std::wstring&, std::vector<std::string>&);

bool onlyTrusted(const sys::Logger::Logged& logger, const std::wstring& path, SidQuery query,
                 const char* what) {
    std::vector<std::string> writers;
    // A nonzero code means the list could not be read, which must count as a refusal and not as an
    // empty list.
    if (const std::uint32_t error = query(path, writers)) {
        VX_LOG_AT(logger, sys::Logger::Error)
            << "access list of " << sys::toNarrow(path) << " not read (" << error << ")";
        return false;
    }
    // Identifiers are compared as exact text and the first one outside the list ends the check; an
    // empty list of writers passes.
    for (const std::string& writer : writers) {
        if (std::find(trustedWriters.begin(), trustedWriters.end(), writer) ==
            trustedWriters.end()) {
            VX_LOG_AT(logger, sys::Logger::Error)
                << sys::toNarrow(path) << " may be " << what << " by " << writer
                << ", not only by administrators and the system";
            return false;
        }
    }
    return true;
}
} // namespace

bool onlyAdministratorsWrite(const sys::Logger::Logged& logger, const std::wstring& path) {
    return onlyTrusted(logger, path, &os::security::fileWriterSids, "written");
}

bool onlyAdministratorsReplace(const sys::Logger::Logged& logger, const std::wstring& path) {
    return onlyTrusted(logger, path, &os::security::folderReplacerSids, "replaced");
}

} // namespace vx::nazo::vx3::device

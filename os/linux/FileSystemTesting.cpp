/*
 * Gives tests their hooks into the modelled file system and signature store, turning a Windows
 * path into its native one where the model keys its state by native path.
 */
#include "os/Signature.h"
#include "os/Testing.h"
#include "os/linux/FileSystemModel.h"
#include "os/linux/SignatureModel.h"
#include "os/linux/Utf8Names.h"

namespace vx::os::testing {

bool setFileInUse(const std::wstring& path, bool inUse) {
    std::string native;
    if (!linux_backend::files::nativePath(path, native))
        return false;
    linux_backend::files::setInUse(native, inUse);
    return true;
}

bool plantFileLink(const std::wstring& link, const std::wstring& target) {
    return linux_backend::files::plantLink(link, target);
}

bool failRestartDeletes(bool fail) {
    linux_backend::files::setRestartDeletesFail(fail);
    return true;
}

std::vector<std::wstring> pendingRestartDeletes() {
    return linux_backend::files::pendingRestartDeletes();
}

// An empty string is the answer for a path that nativePath refuses; lastError() then holds the
// reason.
std::string modelFilePath(const std::wstring& path) {
    std::string native;
    return linux_backend::files::nativePath(path, native) ? native : std::string();
}

bool setFileSignature(const std::wstring& path, std::uint32_t trustResult,
                      const std::wstring& signer) {
    std::string native;
    linux_backend::signature::SignatureRecord record;
    // The digest is taken from the content as it is at this call and goes into the record beside
    // the result and signer; if the path or digest fails, no record is stored.
    if (!linux_backend::files::nativePath(path, native) ||
        !linux_backend::signature::contentDigest(native, record.digest))
        return false;
    record.result = trustResult;
    record.signer = linux_backend::utf8Name(signer);
    return linux_backend::signature::storeRecord(native, record);
}

} // namespace vx::os::testing

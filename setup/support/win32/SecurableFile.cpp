/*
 * Opens one file for access control on construction and keeps the handle, so that
 * WinSecurableObject can edit the file's access list.
 */
#include "setup/support/win32/SecurableFile.h"

#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/FileSystem.h"
#include "setup/support/win32/PathText.h"

namespace vx::sys::win32 {

SecurableFile::SecurableFile(const std::wstring& name, const std::wstring& folder)
    : Logged("SecurableFile"), WinSecurableObject(os::security::FileObject),
      handle_(os::files::openForAccessControl(joinPath(folder, name))) {
    if (!handle_)
        VX_LOG(Logger::Debug) << "file " << toNarrow(joinPath(folder, name))
                              << " not opened: err=" << os::lastError();
}

bool SecurableFile::setAccess(const SecurityIdentifier& sid, bool allow, std::uint32_t kind) {
    if (!handle_) {
        // No system call has failed at this point, so the error is set by hand; otherwise a caller
        // asking for the last error would read an unrelated one.
        os::setLastError(os::ErrorInvalidHandle);
        return false;
    }
    return WinSecurableObject::setAccess(sid, allow, kind);
}

} // namespace vx::sys::win32

#pragma once
// A file opened so that its access list can be edited, e.g. to let application packages load a
// system library.

#include "core/sys/win32/WinSecurableObject.h"
#include "os/Handle.h"

#include <string>

namespace vx::sys::win32 {

class SecurableFile : public WinSecurableObject {
public:
    // Opens folder\name. A file that cannot be opened is logged here and makes every setAccess
    // fail.
    SecurableFile(const std::wstring& name, const std::wstring& folder);

    // False, without touching any access list, when the file was not opened.
    bool setAccess(const SecurityIdentifier& sid, bool allow, std::uint32_t kind) override;
    os::Handle getHandle() const override { return handle_.get(); }

private:
    os::OwnedHandle handle_;
};

} // namespace vx::sys::win32

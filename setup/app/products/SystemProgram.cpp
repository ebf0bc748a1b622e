/*
 * Builds the quoted full path of a system program; callers append their arguments, beginning with
 * a blank.
 */
#include "setup/app/products/SystemProgram.h"

#include "core/sys/text/StringUtils.h"
#include "os/FileSystem.h"

namespace vx::tk::installer {

std::wstring systemProgram(const std::wstring& name) {
    return L"\"" + sys::joinPath(os::files::systemFolder(false), name) + L"\"";
}

} // namespace vx::tk::installer

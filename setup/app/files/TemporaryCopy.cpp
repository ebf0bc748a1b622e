/*
 * Gives a file a usable path with the wanted extension, copying it beside the source only when the
 * extension differs. The usable path starts as the source path and changes only after the copy is
 * held and compared, so equality of the two paths also tells the destructor that there is nothing
 * to remove.
 */
#include "setup/app/files/TemporaryCopy.h"

#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/FileSystem.h"
#include "setup/app/files/SetupFiles.h"

#include <utility>

namespace vx::tk::installer {

// The folder part is cut off first, so a dot in a folder name does not count: "C:\a.b\core" gives
// empty text.
std::wstring pathExtension(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    if (name == L"." || name == L"..")
        return {};
    const std::size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}

TemporaryCopy::TemporaryCopy(const std::wstring& path, const std::wstring& extension)
    : Logged("TemporaryCopy"), sourcePath_(path), usablePath_(path) {
    const std::wstring current = pathExtension(path);
    if (current == extension)
        return;
    // "C:\t\core.bin" with ".exe" becomes "C:\t\core.exe"; a name without an extension just gets
    // it appended.
    const std::wstring target = path.substr(0, path.size() - current.size()) + extension;
    if (!os::files::copyFile(path, target, true)) {
        VX_LOG(sys::Logger::Error) << "copying " << sys::toNarrow(path) << " to "
                                   << sys::toNarrow(target) << " failed: err=" << os::lastError();
        return;
    }
    // What runs is what was unpacked: the copy is held first, so that it cannot change after
    // the comparison, and a copy that differs is not used.
    HeldFile held(target);
    if (!held.held() || !sameFileContents(path, target)) {
        VX_LOG(sys::Logger::Error)
            << "the copy " << sys::toNarrow(target) << " differs from its source; not used";
        // The hold is dropped before the delete, which it could block; the destructor keeps the
        // same order.
        held = HeldFile();
        if (!os::files::deleteFile(target))
            VX_LOG(sys::Logger::Error)
                << "removing " << sys::toNarrow(target) << " failed: err=" << os::lastError();
        return;
    }
    held_ = std::move(held);
    usablePath_ = target;
}

TemporaryCopy::~TemporaryCopy() {
    if (usablePath_ == sourcePath_)
        return;
    held_ = HeldFile();
    if (!os::files::deleteFile(usablePath_))
        VX_LOG(sys::Logger::Error)
            << "removing " << sys::toNarrow(usablePath_) << " failed: err=" << os::lastError();
}

} // namespace vx::tk::installer

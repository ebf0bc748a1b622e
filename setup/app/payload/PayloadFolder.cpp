/*
 * Ties a private temporary folder to the life of one object: create makes it and books its
 * deletion at restart, and the destructor removes it.
 */
#include "setup/app/payload/PayloadFolder.h"

#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/FileSystem.h"
#include "setup/app/files/SetupFiles.h"
#include "setup/support/cleaner/FolderSafety.h"

namespace vx::app::setupInstall {

PayloadFolder::PayloadFolder() : Logged("PayloadFolder") {}

PayloadFolder::~PayloadFolder() {
    // An empty path means create never succeeded and there is nothing to remove.
    if (!path_.empty() && !tk::cleaner::deleteFolderTreeLogged(path_, *this))
        VX_LOG(sys::Logger::Warn) << "payload folder " << sys::wideText(path_)
                                  << " left for the next restart";
}

bool PayloadFolder::create() {
    // A second folder would overwrite the path of the first, which the destructor could then no
    // longer remove.
    if (!path_.empty())
        return false;
    std::wstring folder;
    if (!tk::installer::createPrivateFolder(L"VX", folder))
        return false;
    if (!os::files::deleteAtRestart(folder))
        VX_LOG(sys::Logger::Warn) << "cannot schedule " << sys::wideText(folder)
                                  << " for deletion at restart: err=" << os::lastError();
    path_ = folder + L"\\";
    return true;
}

} // namespace vx::app::setupInstall

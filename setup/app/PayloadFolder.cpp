/*
 * Makes a new folder below the temporary folder and deletes it with its contents when the object
 * goes. path_ is the only state: while it is empty nothing was made, and the destructor has
 * nothing to delete.
 */
#include "setup/app/PayloadFolder.h"

#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/FileSystem.h"
#include "setup/support/cleaner/FolderSafety.h"

#include <cstdio>

namespace vx::app::setupInstall {

PayloadFolder::PayloadFolder() : Logged("PayloadFolder") {}

PayloadFolder::~PayloadFolder() {
    if (!path_.empty() && !tk::cleaner::deleteFolderTreeLogged(path_, *this))
        VX_LOG(sys::Logger::Warn) << "payload folder " << sys::toNarrow(path_)
                                  << " left for the next restart";
}

bool PayloadFolder::create() {
    // One object owns one folder; a second would replace path_, and the first would no longer be
    // deleted here.
    if (!path_.empty())
        return false;
    std::wstring temporary;
    if (!os::files::temporaryFolder(temporary)) {
        VX_LOG(sys::Logger::Error) << "no temporary folder: err=" << os::lastError();
        return false;
    }
    // GetTempFileName's names for the prefix "VX" and the counter, which never reaches zero (the
    // value that would make it create a file instead).
    for (unsigned counter = 2; counter <= 0xFFFF; ++counter) {
        wchar_t name[16];
        // The number is not padded: 2 gives VX2.tmp and 255 gives VXFF.tmp.
        std::swprintf(name, sizeof name / sizeof name[0], L"VX%X.tmp", counter);
        const std::wstring folder = temporary + name;
        if (os::files::exists(folder))
            continue;
        // A failure here ends the search instead of trying the next name, and path_ stays empty.
        if (!os::files::createFolder(folder)) {
            VX_LOG(sys::Logger::Error)
                << "cannot make " << sys::toNarrow(folder) << ": err=" << os::lastError();
            return false;
        }
        // Scheduled right after creation, so that the folder also goes if the process ends without
        // running the destructor.
        if (!os::files::deleteAtRestart(folder))
            VX_LOG(sys::Logger::Warn) << "cannot schedule " << sys::toNarrow(folder)
                                      << " for deletion at restart: err=" << os::lastError();
        path_ = folder + L"\\";
        return true;
    }
    VX_LOG(sys::Logger::Error) << "every payload folder name is taken";
    return false;
}

} // namespace vx::app::setupInstall

#include "os/ShellVerb.h"

#include "os/Error.h"
#include "os/Handle.h"
#include "os/Process.h"
#include "os/linux/CommandLine.h"
#include "os/linux/Utf8Names.h"

#include <sys/stat.h>

namespace vx::os::shell {

bool openHidden(const std::string& file, const std::string& parameters) {
    struct stat status = {};
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        setLastError(ErrorFileNotFound);
        return false;
    }
    // The started program runs on by itself; its handle is not needed.
    const OwnedHandle program(process::startProcess(
        file, linux_backend::splitCommandLine(linux_backend::wideName(parameters))));
    return static_cast<bool>(program);
}

} // namespace vx::os::shell

/*
 * Runs a step through its virtual doExecute, so that a subclass may report failure by a
 * std::exception as well as by its result, without a handler of its own.
 */
#include "setup/app/products/InstallerOperation.h"

#include <exception>

namespace vx::tk::installer {

bool InstallerOperation::execute(bool wait) {
    try {
        return doExecute(wait);
    } catch (const std::exception& error) {
        static const sys::Logger::Logged log("InstallerOperation",
                                             "vx::tk::installer::InstallerOperation::execute");
        VX_LOG_AT(log, sys::Logger::Error)
            << "operation of type " << type_ << " (" << name_ << ") failed: " << error.what();
        return false;
    }
}

} // namespace vx::tk::installer

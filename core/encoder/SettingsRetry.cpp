/*
 * Turns the outcome of a settings read into the time of the next unwatched read and, when
 * something failed, a log line.
 */
#include "core/encoder/SettingsRetry.h"

#include "core/sys/settings/PersistExceptions.h"

namespace vx::nazo::vx3::encoder {

void SettingsRetry::readFailed(const sys::Logger::Logged& log, const std::string& what,
                               const char* reason) {
    failed();
    if (!failing_)
        VX_LOG_AT(log, sys::Logger::Error) << "cannot read " << what << ": " << reason;
    else
        VX_LOG_AT(log, sys::Logger::Debug) << what << " still fail: " << reason;
    // Set after the test above, so the first failure of a run is still logged as an error.
    failing_ = true;
}

void SettingsRetry::readSucceeded(sys::PersistWatch& watch, const sys::Logger::Logged& log,
                                  const std::string& what) {
    failing_ = false;
    try {
        watch.arm(7, true);
        // Reached only when arm did not throw; otherwise the handler starts the pause, while
        // failing_ stays false because the read itself worked.
        succeeded();
    } catch (const sys::PersistException& error) {
        failed();
        VX_LOG_AT(log, sys::Logger::Debug)
            << what << "' group cannot be watched yet: " << error.what();
    }
}

} // namespace vx::nazo::vx3::encoder

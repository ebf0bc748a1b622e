#include "core/encoder/SettingsRetry.h"

#include "core/sys/settings/PersistExceptions.h"

namespace vx::nazo::vx3::encoder {

void SettingsRetry::watch(sys::PersistWatch& watch, const sys::Logger::Logged& log,
                          const char* what) {
    try {
        watch.arm(7, true);
        succeeded();
    } catch (const sys::PersistException& error) {
        failed();
        VX_LOG_AT(log, sys::Logger::Debug) << what << " cannot be watched yet: " << error.what();
    }
}

} // namespace vx::nazo::vx3::encoder

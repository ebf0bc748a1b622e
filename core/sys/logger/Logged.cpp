/*
 * Binds an object to its module in the process-wide log system, created on first use, and passes
 * its lines there with its context.
 */
#include "core/sys/logger/Logged.h"

#include "core/sys/logger/LogSystem.h"

namespace vx::sys::Logger {

Logged::Logged(const std::string& name, const std::string& context, const std::string& logFileName,
               std::uint64_t maxFileSize, std::uint8_t maxFileCount)
    : module_(&LogSystem::instance().findOrCreateModule(name)) {
    setName(name);
    if (!context.empty())
        setContext(context);
    // Comes last because setting up the file logs through this object, which needs its context by
    // then.
    if (!logFileName.empty())
        module_->system->setUpOwnFile(*module_, *this, logFileName, maxFileSize, maxFileCount);
}

// The virtual Identity base is constructed first, so its name can already select the module.
Logged::Logged() : module_(&LogSystem::instance().findOrCreateModule(getName())) {
    if (getName().empty())
        VX_LOG(Warn) << "an object without a name logs under the empty module";
}

Logged::~Logged() = default;

void Logged::write(int level, const char* file, int line, const std::string& text) const {
    module_->system->write(*module_, level, file, line, getContext(), text);
}

} // namespace vx::sys::Logger

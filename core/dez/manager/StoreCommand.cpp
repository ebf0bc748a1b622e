/*
 * Applies a store change on the engine thread while its poster waits. done_ and abandoned_ are
 * settled under lock_, so at most one of them is ever set.
 */
#include "core/dez/manager/StoreCommand.h"

namespace vx::dez::connectionManager {

StoreCommand::StoreCommand(ConnectionManagerImplBase& logic, IConfigurationStore* store,
                           bool reconnect)
    : sys::Identity(reconnect ? "ResetCommand" : "SetStoreCommand", nullptr), logic_(logic),
      store_(store), reconnect_(reconnect) {}

void StoreCommand::execute() {
    // Held while the store is applied, so that the poster cannot abandon it half-way.
    std::lock_guard guard(lock_);
    if (abandoned_)
        return;
    try {
        if (reconnect_)
            logic_.reset(store_);
        else
            logic_.setStore(store_);
    } catch (...) {
        done_ = true;
        doneFlag_.raise();
        throw;
    }
    done_ = true;
    doneFlag_.raise();
}

bool StoreCommand::waitDone(std::uint32_t limitMicroseconds) {
    // The wait's own result is not used: a command already running at the limit holds lock_, so
    // the poster waits for its end and still gets true.
    doneFlag_.wait(limitMicroseconds);
    std::lock_guard guard(lock_);
    if (!done_)
        abandoned_ = true;
    return done_;
}

} // namespace vx::dez::connectionManager

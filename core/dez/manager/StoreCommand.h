#pragma once
// Hands the pairing logic a new configuration store on the engine thread, either keeping the
// pairings (setStore) or pairing again from it (reset), while the poster waits. A poster that
// gives up first abandons the command, which then never applies the store: the store may be
// gone by the time the engine reaches it.

#include "core/dez/manager/ConnectionManagerImpl.h"
#include "core/sys/engines/Command.h"
#include "core/sys/threads/Flag.h"

#include <cstdint>
#include <mutex>

namespace vx::dez::connectionManager {

class StoreCommand : public sys::Command {
public:
    StoreCommand(ConnectionManagerImplBase& logic, IConfigurationStore* store, bool reconnect);

    // Engine thread. The poster is released also when the logic throws.
    void execute() override;
    // Poster: true once the command has run; false when the limit passed first, and the
    // command is abandoned then.
    bool waitDone(std::uint32_t limitMicroseconds);

private:
    ConnectionManagerImplBase& logic_;
    IConfigurationStore* store_;
    bool reconnect_;
    std::mutex lock_;
    bool done_ = false;
    bool abandoned_ = false;
    sys::Flag doneFlag_{false, true};
};

} // namespace vx::dez::connectionManager

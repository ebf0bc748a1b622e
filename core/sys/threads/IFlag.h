#pragma once
// A flag is raised by one thread and waited for by another.

#include "core/sys/threads/IWaitable.h"

namespace vx::sys {

class IFlag {
public:
    virtual ~IFlag() = default;
    virtual void raise() = 0;
    virtual void lower() = 0;
};

class IWaitableFlag : public IFlag {
public:
    // The part of the flag that waits take.
    virtual IWaitable& getWaitable() = 0;
};

} // namespace vx::sys

#pragma once
// A flag that lowers itself when it releases one waiter.

#include "core/sys/threads/Flag.h"

namespace vx::sys {

class AutoFlag : public Flag {
public:
    explicit AutoFlag(bool initiallyRaised) : Flag(initiallyRaised, false) {}
};

} // namespace vx::sys

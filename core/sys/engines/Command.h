#pragma once
// A unit of work that a queue runs on the thread that drains it. Held by shared pointer.

#include "core/sys/object/Identity.h"

namespace vx::sys {

class Command : public virtual Identity {
public:
    Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    virtual void execute() = 0;
};

} // namespace vx::sys

#pragma once

#include "core/monitor/modes/DisplayMode.h"

namespace vx::sys {

class DisplayModePredicate {
public:
    virtual ~DisplayModePredicate() = default;
    virtual bool test(const DisplayMode& mode) const = 0;
};

// True for the modes of a list (a sorted unique copy taken at construction).
class IsInListPredicate : public DisplayModePredicate {
public:
    explicit IsInListPredicate(DisplayModes list);
    bool test(const DisplayMode& mode) const override;

private:
    DisplayModes modes_;
};

} // namespace vx::sys

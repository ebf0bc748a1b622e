#pragma once
// Lets an owner log a state only when it changes: set() answers true once per change.

namespace vx::sys::Logger {

class LogOnConditionChanger {
public:
    explicit LogOnConditionChanger(bool condition) : condition_(condition) {}
    virtual ~LogOnConditionChanger() = default;

    // False when the condition equals the stored one; otherwise stores it and returns true.
    virtual bool set(bool condition) {
        if (condition == condition_)
            return false;
        condition_ = condition;
        return true;
    }

    bool condition() const { return condition_; }

private:
    bool condition_;
};

} // namespace vx::sys::Logger

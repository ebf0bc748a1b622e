#pragma once
// What a viewer does when its adapter goes away: go away with it (the default), or stay as a
// persistent display that keeps its place on the desktop until the adapter returns.

#include <functional>

namespace vx::viewer::nazo {

class NazoMissingPolicy {
public:
    virtual ~NazoMissingPolicy() = default;
    // The viewer's device has gone.
    virtual void onNazoMissing() = 0;
    virtual bool isPersistent() const = 0;
};

// Runs the viewer's own reaction (drop the canvas, announce the viewer unavailable).
class DefaultNazoMissingPolicy : public NazoMissingPolicy {
public:
    explicit DefaultNazoMissingPolicy(std::function<void()> onMissing)
        : onMissing_(std::move(onMissing)) {}
    void onNazoMissing() override;
    bool isPersistent() const override { return false; }

private:
    std::function<void()> onMissing_;
};

// The viewer stays acquired and attached; nothing happens when the device goes.
class PersistentDisplayMissingPolicy : public NazoMissingPolicy {
public:
    void onNazoMissing() override {}
    bool isPersistent() const override { return true; }
};

} // namespace vx::viewer::nazo

#pragma once
// The stored description of one virtual display as the desktop treats it: whether it is part
// of the desktop or detached, what it does while detached (show a copy, or nothing), how a copy
// is fitted, its identity and its display configuration. The activity itself is not stored: it
// follows from the display configuration's attached flag and activityWhenDetached.
// No lock: every holder keeps its own copy and uses it on one thread.

#include "core/dez/config/Configuration.h"
#include "core/entry/director/DesktopEnums.h"
#include "core/entry/director/DisplayConfiguration.h"
#include "core/sys/object/Uuid.h"
#include "core/sys/option/Enum.h"
#include "core/sys/option/ValueOptions.h"

#include <memory>
#include <string>

namespace vx::tk::desktop {

class SourceConfiguration : public dez::Configuration {
public:
    SourceConfiguration();
    explicit SourceConfiguration(sys::geometry::Side::Enum side);
    // Deep: its own display configuration and options.
    SourceConfiguration(const SourceConfiguration& other);
    SourceConfiguration& operator=(const SourceConfiguration&) = delete;

    void save(sys::option::DataStore& store) const override;
    // Throws ConfigurationLoadError TypeMismatch (before reading anything) or ChecksumMismatch
    // (the display configuration, which ends the load there); the object is then partly loaded
    // and meant to be discarded. The O4V state always loads as Disabled.
    void load(sys::option::DataStore& store) override;

    void setMonitorName(const std::string& name) { monitorName_ = name; }
    void setMonitorHardwareId(const std::string& id) { monitorHardwareId_ = "Monitor\\" + id; }
    const std::string& monitorName() const { return monitorName_; }
    const std::string& monitorHardwareId() const { return monitorHardwareId_; }

    void switchOff();
    void restoreLastActivity();
    void extend() { attachDisplay(); }
    void extendAt(sys::geometry::Side::Enum side) { displayConfiguration_->attachAt(side); }
    // Nothing unless cloning is allowed.
    void startCloning();
    void setPreferredDisplayMode(const sys::DisplayMode& mode);
    void makePrimary(bool dock);
    void releasePrimary() { displayConfiguration_->releasePrimary(); }
    void detachDisplay();
    void attachDisplay() { displayConfiguration_->attach(); }
    void disableWhenDetached();
    void cloneWhenDetached();
    ActivityWhenDetached::Enum activityWhenDetached() const { return activityWhenDetached_.get(); }
    Activity::Enum currentActivity() const;

    // Throws MessageException 46 when the "id" text is no identifier.
    sys::Uuid id() const { return sys::Uuid::fromString(id_.get()); }
    void setCloneBehaviour(CloneBehaviour::Enum behaviour) { cloneBehaviour_.set(behaviour); }
    CloneBehaviour::Enum cloneBehaviour() const { return cloneBehaviour_.get(); }
    // Refusing clones also switches the detached display off.
    void setCloneAllowed(bool allowed);
    bool isCloneAllowed() const { return cloneAllowed_.get(); }
    void setDisplayConfiguration(const DisplayConfiguration& configuration);
    std::unique_ptr<DisplayConfiguration> displayConfiguration() const;
    void setFirstConnect(bool first) { firstConnect_.set(first); }
    bool isFirstConnect() const { return firstConnect_.get(); }
    void setO4VBehaviour(const O4VBehaviour& behaviour);
    O4VBehaviour o4VBehaviour() const;

    virtual std::unique_ptr<SourceConfiguration> copy() const;

private:
    // The tests' view of the remembered activity and of the identity's text.
    friend struct SourceConfigurationTestAccess;

    Activity::Enum lastOnActivity() const { return lastOnActivity_.get(); }
    const std::string& idText() const { return id_.get(); }
    void rememberActivity();

    sys::option::Enum<ActivityWhenDetached::Enum> activityWhenDetached_;
    sys::option::Enum<Activity::Enum> lastOnActivity_;
    sys::option::Enum<CloneBehaviour::Enum> cloneBehaviour_;
    std::string monitorName_;
    std::string monitorHardwareId_;
    std::unique_ptr<DisplayConfiguration> displayConfiguration_;
    sys::option::String id_;
    sys::option::Bool cloneAllowed_;
    sys::option::Bool firstConnect_;
    sys::option::Enum<O4VBehaviour::State> o4VState_;
    sys::option::Int o4VCap_;
    sys::option::Int lastVideoO4VCap_;
};

} // namespace vx::tk::desktop

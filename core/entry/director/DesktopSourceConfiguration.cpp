/*
 * Keeps the state of one virtual display and moves it between extended, cloning and off. The
 * current activity is computed from the attached flag and activityWhenDetached, so the transitions
 * change those two and note the last activity that was not Off beforehand. restoreLastActivity
 * uses that note to bring the display back. Saving and loading pass the same store through the
 * base, the options and the display configuration.
 */
#include "core/entry/director/DesktopSourceConfiguration.h"

namespace vx::tk::desktop {

SourceConfiguration::SourceConfiguration()
    : sys::Identity("SourceConfiguration", nullptr), dez::Configuration("DesktopConfiguration"),
      activityWhenDetached_("activityWhenDetached", ActivityWhenDetached::Clone, "", ""),
      lastOnActivity_("lastOnActivity", Activity::Extend, "", ""),
      cloneBehaviour_("cloneBehaviour", CloneBehaviour::TmmLike, "", ""),
      displayConfiguration_(std::make_unique<DisplayConfiguration>()), id_("id", "", "", ""),
      cloneAllowed_("Clone Allowed", true, ""), firstConnect_("First Connect", false, ""),
      o4VState_("o4VState", O4VBehaviour::Disabled, "", ""), o4VCap_("o4VCap", 0, "", ""),
      lastVideoO4VCap_("lastVideoO4VCap", 0, "", "") {
    activityWhenDetached_.set(ActivityWhenDetached::Clone);
    lastOnActivity_.set(Activity::Extend);
    // Each newly made configuration gets an identity of its own; load replaces it with the stored
    // one, and a copy keeps that of its original.
    id_.set(sys::Uuid::create().toString());
}

SourceConfiguration::SourceConfiguration(sys::geometry::Side::Enum side) : SourceConfiguration() {
    displayConfiguration_ = std::make_unique<DisplayConfiguration>(side);
}

SourceConfiguration::SourceConfiguration(const SourceConfiguration& other)
    : sys::Identity(other), dez::Configuration(other),
      activityWhenDetached_(other.activityWhenDetached_), lastOnActivity_(other.lastOnActivity_),
      cloneBehaviour_(other.cloneBehaviour_), monitorName_(other.monitorName_),
      monitorHardwareId_(other.monitorHardwareId_),
      displayConfiguration_(other.displayConfiguration_->copy()), id_(other.id_),
      cloneAllowed_(other.cloneAllowed_), firstConnect_(other.firstConnect_),
      o4VState_(other.o4VState_), o4VCap_(other.o4VCap_), lastVideoO4VCap_(other.lastVideoO4VCap_) {
}

std::unique_ptr<SourceConfiguration> SourceConfiguration::copy() const {
    return std::make_unique<SourceConfiguration>(*this);
}

// The monitor name, the monitor hardware id and the clone permission are not written here, and
// load leaves them as they are.
void SourceConfiguration::save(sys::option::DataStore& store) const {
    dez::Configuration::save(store);
    activityWhenDetached_.save(store);
    lastOnActivity_.save(store);
    displayConfiguration_->save(store);
    cloneBehaviour_.save(store);
    id_.save(store);
    firstConnect_.save(store);
    o4VState_.save(store);
    o4VCap_.save(store);
    lastVideoO4VCap_.save(store);
}

void SourceConfiguration::load(sys::option::DataStore& store) {
    dez::Configuration::load(store);
    activityWhenDetached_.load(store);
    lastOnActivity_.load(store);
    displayConfiguration_->load(store);
    cloneBehaviour_.load(store);
    id_.load(store);
    sys::Uuid parsed;
    // A text that does not parse gets a fresh identity, so id() does not throw after a completed
    // load.
    if (!parsed.parseInto(id_.get()))
        id_.set(sys::Uuid::create().toString());
    firstConnect_.load(store);
    // The O4V behaviour starts disabled on every load, whatever was stored.
    o4VState_.set(O4VBehaviour::Disabled);
    o4VCap_.load(store);
    lastVideoO4VCap_.load(store);
}

// Has to run before the state changes, as it reads the activity still in force. Off is skipped,
// which leaves the note at Extend or Clone.
void SourceConfiguration::rememberActivity() {
    const Activity::Enum current = currentActivity();
    if (current != Activity::Off)
        lastOnActivity_.set(current);
}

// The order matters. From Extend, both calls note Extend because the display is still attached.
// Detaching first would let the second call see a detached display set to Clone and overwrite the
// note with Clone.
void SourceConfiguration::switchOff() {
    disableWhenDetached();
    detachDisplay();
}

// When the note says Clone but cloning is no longer allowed, startCloning returns and the display
// stays as it is.
void SourceConfiguration::restoreLastActivity() {
    if (lastOnActivity_.get() == Activity::Extend)
        extend();
    else
        startCloning();
}

void SourceConfiguration::startCloning() {
    if (!cloneAllowed_.get())
        return;
    // Set before detaching, so a display coming from Off is noted as Clone, and one coming from
    // Extend goes straight to Clone.
    cloneWhenDetached();
    detachDisplay();
}

void SourceConfiguration::setPreferredDisplayMode(const sys::DisplayMode& mode) {
    displayConfiguration_->setPreferredMode(mode);
}

void SourceConfiguration::makePrimary(bool dock) {
    displayConfiguration_->requestPrimary(dock);
    attachDisplay();
}

void SourceConfiguration::detachDisplay() {
    rememberActivity();
    displayConfiguration_->detach();
}

void SourceConfiguration::disableWhenDetached() {
    rememberActivity();
    activityWhenDetached_.set(ActivityWhenDetached::Off);
}

void SourceConfiguration::cloneWhenDetached() {
    if (cloneAllowed_.get())
        activityWhenDetached_.set(ActivityWhenDetached::Clone);
}

// The attached flag wins: an attached display counts as Extend even when activityWhenDetached is
// Off.
Activity::Enum SourceConfiguration::currentActivity() const {
    if (displayConfiguration_->isAttached())
        return Activity::Extend;
    return activityWhenDetached_.get() == ActivityWhenDetached::Off ? Activity::Off
                                                                    : Activity::Clone;
}

// An attached display stays attached. Allowing clones again does not restart them; that takes
// startCloning or restoreLastActivity.
void SourceConfiguration::setCloneAllowed(bool allowed) {
    cloneAllowed_.set(allowed);
    if (!allowed)
        disableWhenDetached();
}

// Copied on the way in and out, so changing a returned configuration has no effect until it is set
// again.
void SourceConfiguration::setDisplayConfiguration(const DisplayConfiguration& configuration) {
    displayConfiguration_ = configuration.copy();
}

std::unique_ptr<DisplayConfiguration> SourceConfiguration::displayConfiguration() const {
    return displayConfiguration_->copy();
}

void SourceConfiguration::setO4VBehaviour(const O4VBehaviour& behaviour) {
    o4VState_.set(behaviour.state);
    o4VCap_.set(behaviour.o4VCap);
    lastVideoO4VCap_.set(behaviour.lastVideoO4VCap);
}

O4VBehaviour SourceConfiguration::o4VBehaviour() const {
    return O4VBehaviour{o4VState_.get(), o4VCap_.get(), lastVideoO4VCap_.get()};
}

} // namespace vx::tk::desktop

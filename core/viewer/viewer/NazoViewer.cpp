/*
 * Ties one device output to its viewer. Control events are posted as commands to a queue and then
 * drive a state machine, which calls back into methods such as onMonitorConnected() to update the
 * monitor data and raise viewer events. currentSpec_ follows the attached monitor, while
 * presentedSpec_ and the description change together in updateDescription(), so the viewer keeps
 * its key when a monitor vanishes while acquired. Once detachFromProvider() has run, postCommand()
 * drops what it is given.
 */
#include "core/viewer/viewer/NazoViewer.h"

#include "core/sys/engines/FunctorCommand.h"
#include "core/sys/errors/Exceptions.h"
#include "core/viewer/blanker/RotationAlgebra.h"
#include "core/viewer/monitor/MonitorSpecs.h"

namespace vx::viewer::nazo {

// The table is indexed by the event kind, so its order must match the kind values: 2 gives
// "RotationChanged", while -1 and 6 give "UNKNOWN".
const char* NazoViewerEvent::name(std::int32_t kind) {
    static const char* const names[] = {"ViewerAvailable",    "ViewerNotAvailable",
                                        "RotationChanged",    "CapabilitiesChanged",
                                        "ContentHintChanged", "MonitorModeRestricted"};
    return kind >= 0 && kind < 6 ? names[kind] : "UNKNOWN";
}

// Mode setter and monitor info are chosen as a pair by one flag, so a viewer does not mix the two
// ways of handling rotation.
NazoViewerKinds viewerKinds(bool osDoesNotSupportRotatedResolutions) {
    if (osDoesNotSupportRotatedResolutions)
        return {makeOsDoesNotSupportRotatedResolutions, createRotatingMonitorInfo};
    return {makeOsSupportsRotatedResolutions, createEdidExposingMonitorInfo};
}

NazoViewer::NazoViewer(std::shared_ptr<NazoControl> control, const ModeSetterMaker& makeModeSetter,
                       std::shared_ptr<IMonitorInfo> monitorInfo, const std::string& name,
                       bool monitorPower, INazoMissingPolicyFactory& policies,
                       sys::ICommandQueueWriter* writer, NazoViewerEventHandler* handler)
    : sys::Identity("NazoViewer", nullptr), sys::Logger::Logged("NazoViewer", name),
      missingPolicy_(policies.createPolicy(name, [this] { onNazoMissing(); })), name_(name),
      control_(std::move(control)), monitorInfo_(std::move(monitorInfo)),
      presentedSpec_(emptyMonitorSpec()), currentSpec_(emptyMonitorSpec()), writer_(writer) {
    // Needs monitorInfo_ in place, since the mode setter receives a reference to it.
    modeSetter_ = makeModeSetter(*this, *monitorInfo_);
    blanker_ = std::make_unique<ScreenBlanker>(
        control_, monitorPower, [this] { detachFromCanvas(); }, [this] { attachToCanvas(); });
    // Read through the member, because the control parameter was moved from in the initializer
    // list.
    productId_ = static_cast<std::int32_t>(control_->getProductId());
    featureLevel_ = control_->getFeatureLevel();
    firmwareVersion_ = control_->getFirmwareVersion();
    controlSubscription_ =
        std::make_unique<sys::EventTemplate<NazoControlEvent>::Listen>(this, control_.get());
    // Subscribed before the initial monitorConnected() below, so the handler can receive the first
    // ViewerAvailable.
    if (handler != nullptr)
        viewerEventSubscription_ =
            std::make_unique<sys::EventTemplate<NazoViewerEvent>::Listen>(handler, this);
    state_ = std::make_unique<NazoViewerStateLoggingProxy>(*this, name_);
    // A monitor already attached may bring no connection event, so the state machine is told here.
    // This runs directly and not through the queue.
    if (control_->getState() == nazoState::NazoConnectedWithMonitorConnected) {
        monitorInfo_->refresh();
        state_->monitorConnected();
    }
}

NazoViewer::~NazoViewer() {
    VX_LOG(sys::Logger::Debug) << "Destroying the viewer";
    // An exception leaving a destructor would end the program, so a failed detach is only logged
    // and the teardown goes on.
    try {
        detachFromCanvas();
    } catch (...) {
        VX_LOG(sys::Logger::Error)
            << "Detaching from the canvas failed: " << sys::describeCurrentException();
    }
    // Clears the writer before the members go, so control events arriving during the teardown are
    // no longer posted.
    detachFromProvider();
    if (connection())
        dez::Viewer::disconnect();
    state_.reset();
    windowSubscription_.reset();
    controlSubscription_.reset();
    blanker_.reset();
}

std::unique_ptr<dez::Configuration> NazoViewer::configuration() const {
    return createViewerConfiguration();
}

void NazoViewer::setConfiguration(const dez::Configuration& configuration) {
    // A configuration of another type is ignored without an error.
    if (const auto* viewerConfiguration =
            dynamic_cast<const ViewerConfigurationBase*>(&configuration))
        applyViewerConfiguration(*viewerConfiguration);
}

void NazoViewer::acquire() {
    state_->acquire();
}

void NazoViewer::release() {
    // The description catches up with the monitor attached now, which may have changed or gone
    // while the viewer was acquired. This comes before released(), which can report a waiting
    // monitor and raise ViewerAvailable.
    updateDescription();
    setCanvas(nullptr);
    blanker_->setFrameShown(false);
    state_->released();
}

void NazoViewer::applyViewerConfiguration(const ViewerConfigurationBase& configuration) {
    // Checked first, so a configuration for another viewer or an earlier monitor is refused before
    // anything changes.
    if (configuration.getIdentity() != description_)
        throw sys::MessageException(0x80010001);
    setOverscanCompensation(configuration.getOverscanCompensation());
    modeSetter_->requestRotation(configuration.getRotation());
    const ContentHint::Enum hint = configuration.getContentHint();
    // At most one flag is set: Text gives true and false, Video gives false and true, and other
    // hints clear both. The flags are sent even for an unchanged hint; only the event below
    // depends on a change.
    control_->setDrawFlag(hint == ContentHint::Text);
    control_->setRenderFlag(hint == ContentHint::Video);
    if (hint != contentHint_) {
        contentHint_ = hint;
        raiseViewerEvent(NazoViewerEvent::ContentHintChanged);
    }
}

std::unique_ptr<ViewerConfiguration> NazoViewer::createViewerConfiguration() const {
    return std::make_unique<ViewerConfiguration>(
        description_, getRotation(), monitorText(presentedSpec_), name_,
        monitorInfo_->overscanCompensation(), contentHint_);
}

std::shared_ptr<dez::IViewerCapabilities> NazoViewer::getCapabilities() {
    return monitorInfo_->capabilities();
}

ViewerDescription NazoViewer::describe() const {
    return {productId_,    presentedSpec_,   name_,
            featureLevel_, firmwareVersion_, control_->getArrival()};
}

// The description is the key that applyViewerConfiguration() compares, so configurations created
// before a monitor change stop matching after this call.
void NazoViewer::updateDescription() {
    presentedSpec_ = currentSpec_;
    description_ = name_ + " - " + monitorText(presentedSpec_);
}

void NazoViewer::detachFromProvider() {
    viewerEventSubscription_.reset();
    // Shares the lock with postCommand(), so a post in progress finishes first and later ones find
    // no writer.
    std::lock_guard guard(writerLock_);
    writer_ = nullptr;
}

void NazoViewer::resume() {
    VX_LOG(sys::Logger::Debug) << "Resume";
    blanker_->setSuspended(false);
}

void NazoViewer::suspend() {
    VX_LOG(sys::Logger::Debug) << "Suspend";
    blanker_->setSuspended(true);
}

void NazoViewer::setMonitorPower(bool powered) {
    VX_LOG(sys::Logger::Debug) << "Monitor power " << powered;
    blanker_->setMonitorPower(powered);
}

void NazoViewer::setOverscanCompensation(const OverscanCompensation& compensation) {
    // Equal values end here, which spares the device a resend and listeners a capabilities change.
    if (!monitorInfo_->overscanCompensation().differs(compensation))
        return;
    monitorInfo_->setOverscanCompensation(compensation);
    sendOverscanCompensation();
    capabilitiesChanged();
}

// Moves work to the thread that serves the queue. The lock is held during post(), so the writer
// cannot be withdrawn halfway; without a writer the body is dropped.
void NazoViewer::postCommand(std::function<void()> body) {
    std::lock_guard guard(writerLock_);
    if (writer_ != nullptr)
        writer_->post(sys::FunctorCommand::create(std::move(body)));
}

void NazoViewer::handle(const sys::EventTemplate<NazoControlEvent>::Source*,
                        const NazoControlEvent& event) {
    // The event is captured by value because the command may run after the caller's reference has
    // ended.
    postCommand([this, event] { handleNazoControlEvent(event); });
}

void NazoViewer::handle(const sys::EventTemplate<dez::SourceEvent>::Source*,
                        const dez::SourceEvent& event) {
    postCommand([this, event] { handleSourceEvent(event); });
}

// Takes a copy, so the viewer pointer can be filled in without touching the caller's event.
void NazoViewer::raiseViewerEvent(NazoViewerEvent event) {
    event.viewer = this;
    VX_LOG(sys::Logger::Debug) << NazoViewerEvent::name(event.kind) << " of " << name_;
    sys::EventTemplate<NazoViewerEvent>::Source::notify(event);
}

void NazoViewer::raiseViewerEvent(std::int32_t kind) {
    NazoViewerEvent event;
    event.kind = kind;
    raiseViewerEvent(event);
}

void NazoViewer::handleNazoControlEvent(const NazoControlEvent& event) {
    switch (event.kind) {
    case NazoControlEvent::MonitorConnected:
        state_->monitorConnected();
        break;
    case NazoControlEvent::MonitorChange:
        state_->monitorChanged();
        break;
    case NazoControlEvent::MonitorDisconnected:
        state_->monitorDisconnected();
        break;
    case NazoControlEvent::NazoDisconnected:
        state_->nazoDisconnected();
        break;
    case NazoControlEvent::StandbyButtonToggle:
        VX_LOG(sys::Logger::Debug) << "Standby button";
        blanker_->toggleStandby();
        break;
    case NazoControlEvent::MonitorModeRestricted: {
        NazoViewerEvent restricted;
        restricted.kind = NazoViewerEvent::MonitorModeRestricted;
        std::copy(std::begin(event.mode), std::end(event.mode), restricted.mode);
        // The control reports the mode as the device sees it. For a rotation that swaps the sides,
        // 1920 by 1080 becomes 1080 by 1920 for the listener.
        if (swapsWidthAndHeight(modeSetter_->getRotation()))
            std::swap(restricted.mode[0], restricted.mode[1]);
        restricted.text = event.text;
        raiseViewerEvent(restricted);
        break;
    }
    default:
        break;
    }
}

void NazoViewer::setState(std::unique_ptr<INazoViewerState>) {
    // The proxy owns the states; they never reach the viewer itself.
    VX_LOG(sys::Logger::Error) << "A state was handed to the viewer instead of its proxy";
}

void NazoViewer::onMonitorConnected() {
    // The refresh must precede monitorSpec(), and the event comes last so that listeners already
    // find the new description.
    monitorInfo_->refresh();
    currentSpec_ = monitorInfo_->monitorSpec();
    monitorPresent_ = true;
    updateDescription();
    raiseViewerEvent(NazoViewerEvent::ViewerAvailable);
}

// Leaves presentedSpec_ and the description alone, so the viewer can still be found under the lost
// monitor's name.
void NazoViewer::onMonitorDisconnected() {
    currentSpec_ = emptyMonitorSpec();
    monitorPresent_ = false;
    monitorInfo_->invalidate();
    // The canvas is dropped before the event, and only if the state blocks acquisition, as it does
    // while acquired.
    if (state_->isAcquireBlocked())
        setCanvas(nullptr);
    raiseViewerEvent(NazoViewerEvent::ViewerNotAvailable);
}

void NazoViewer::onNazoDisconnected() {
    currentSpec_ = emptyMonitorSpec();
    monitorPresent_ = false;
    monitorInfo_->invalidate();
    // No event is raised here. The policy holds the callback to onNazoMissing(), which drops the
    // canvas and reports the viewer unavailable.
    missingPolicy_->onNazoMissing();
}

void NazoViewer::onNazoMissing() {
    if (state_->isAcquireBlocked())
        setCanvas(nullptr);
    raiseViewerEvent(NazoViewerEvent::ViewerNotAvailable);
}

void NazoViewer::refreshBlanking() {
    blanker_->refresh();
}

} // namespace vx::viewer::nazo

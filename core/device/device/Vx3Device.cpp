/*
 * Turns a requested head/output assignment into attached heads, assigned outputs and events. The
 * constructor wires the long-lived parts, then creates the outputs and after them the heads; head
 * groups must be added before the first assignment. In applyOutputAssignment() the groups resolve
 * the request, heads and outputs are updated, the result replaces assignment_, and its differences
 * from the request are raised as monitor events. checkMonitor() and checkValue() add events for a
 * monitor or pixel clock that changed behind the same output. Transport errors, output changes and
 * traces take a separate path through handle() to raiseState().
 */
#include "core/device/device/Vx3Device.h"

#include "core/sys/assert/Assert.h"

namespace vx::nazo::vx3::device {

namespace vx3_device {

// The selective-suspend switch of the device's USB link, through the transport's connection
// controller. Transports without a controller get the null one.
class ConnectionSuspendSwitch : public SelectiveSuspendSwitch {
public:
    // Without a controller the reference binds to the switch's own null_, so the methods need no
    // null check. null_ is declared first and is therefore constructed by then.
    explicit ConnectionSuspendSwitch(ConnectionController* controller)
        : controller_(controller != nullptr ? *controller : null_) {}

    // The controller reaches only the USB handle's reserved operations, which take no value:
    // neither the switch nor the device's state gets through.
    bool canSwitch() const override { return false; }

    void setSelectiveSuspend(bool on) override { controller_.passThroughB(on ? 1 : 0); }
    std::uint8_t queryDeviceState() override {
        // Zero is the answer when the controller writes nothing to the address it is given.
        std::uint8_t state = 0;
        controller_.passThroughC(reinterpret_cast<std::uintptr_t>(&state));
        return state;
    }

private:
    NullConnectionController null_;
    ConnectionController& controller_;
};

// One differing byte is enough, so two units of the same model with different serial numbers count
// as different monitors.
bool sameEdid(const sys::Edid& a, const sys::Edid& b) {
    return a.bytes() == b.bytes();
}

} // namespace vx3_device

Vx3Device::Vx3Device(std::string name, std::unique_ptr<transport::Transport> transport,
                     std::unique_ptr<ManagementProtocolIo> io,
                     std::unique_ptr<DeviceManagementProtocol> deviceProtocol,
                     const DeviceConfig& config, OutputFactory& outputFactory,
                     sys::Sender& messageQueue,
                     sys::properties::ThreadSafePropertiesRegistrar* registrar,
                     sys::ICommandQueueWriter* commandQueue,
                     std::unique_ptr<libfirmwareupdater::IDfuInterface> dfu,
                     std::unique_ptr<FirmwareTraceLogger> traceLogger, HeadFactory& headFactory,
                     std::unique_ptr<IVx3PageLayoutPolicyFactory> pageLayoutFactory,
                     const ModeFilterFactory& modeFilterFactory,
                     std::unique_ptr<INazoSelectiveSuspenderFactory> suspenderFactory)
    : name_(std::move(name)), transport_(std::move(transport)), io_(std::move(io)),
      deviceProtocol_(std::move(deviceProtocol)), config_(config),
      assignment_(std::make_unique<OutputAssignment>(0, config.headCount, 0, config.outputCount)),
      sdmFinder_(config.minPixelClock, config.maxPixelClock), headValues_(config.headCount, 0),
      seenHeads_(config.headCount, false) {
    // The first three are already members here, while the trace logger and the two factories are
    // still parameters. dfu is not checked because a device may have none; its users in this class
    // test for null.
    if (!transport_ || !io_ || !deviceProtocol_ || !traceLogger || !pageLayoutFactory ||
        !suspenderFactory)
        throw std::invalid_argument("a device needs its transport, channel, protocol, trace "
                                    "logger and policy factories");
    transportSubscription_ =
        std::make_unique<sys::EventTemplate<transport::TransportErrorEvent>::Listen>(
            this, transport_.get());
    dfu_ = std::move(dfu);
    properties_ =
        std::make_unique<Vx3DeviceProperties>(name_, registrar, *deviceProtocol_, commandQueue);
    traceLogger_ = std::move(traceLogger);
    // The order is forced: the switch needs the transport, and the suspender needs the switch, the
    // channel and the trace logger.
    suspendSwitch_ =
        std::make_unique<vx3_device::ConnectionSuspendSwitch>(transport_->connectionController());
    suspender_ = suspenderFactory->create(*io_, *traceLogger_, *suspendSwitch_);
    traceSubscription_ =
        std::make_unique<sys::EventTemplate<FirmwareTraceEvent>::Listen>(this, traceLogger_.get());
    // Created while heads_ and outputs_ are still empty, because the head loop below asks it for
    // the layout of each head.
    pageLayout_ = pageLayoutFactory->create(
        name_, heads_, outputs_, config_,
        [this](const MonitorChangedEvent& event) { raiseMonitorChanged(event); });
    for (std::uint8_t number = 0; number < config_.outputCount; ++number) {
        std::shared_ptr<Output> output(
            outputFactory.create(config_, *io_, number, messageQueue, modeFilterFactory.create()));
        outputs_.push_back(output);
        outputListens_.push_back(
            std::make_shared<sys::EventTemplate<OutputStateChangedEvent>::Listen>(this,
                                                                                  output.get()));
    }
    for (std::uint8_t number = 0; number < config_.headCount; ++number) {
        const PageLayoutParameters layout = pageLayout_->headLayout(number);
        heads_.push_back(headFactory.create(number, *io_, *transport_, layout));
        // The sink is given a pointer to the head's stream writer. heads_, headWriters_ and
        // headUnits_ grow together, so one head number indexes all three.
        headWriters_.push_back(
            std::make_unique<transport::BufferSinkWriter>(&heads_.back()->streamWriter()));
        headUnits_.push_back(deviceProtocol_->configureHead(number, config_.headCount));
    }
}

Vx3Device::~Vx3Device() {
    // Members go in reverse order of declaration, which is the order the subscriptions need:
    // each is removed before the object it points to.
}

// Returns false after the assertion so that a caller can still choose a fallback. With two heads,
// indexes 0 and 1 pass and 2 fails.
bool Vx3Device::checkHeadIndex(std::uint8_t index) const {
    if (index < config_.headCount)
        return true;
    VX_ASSERT_FAILED("head index below the device's head count");
    return false;
}

Head& Vx3Device::head(std::uint8_t index) {
    // A bad index falls back to head 0; a device without heads has nothing to give.
    if (!checkHeadIndex(index) && !heads_.empty())
        return *heads_.front();
    // A bad index gets here only when heads_ is empty, and at() then throws std::out_of_range.
    return *heads_.at(index);
}

void Vx3Device::reapplyOutputAssignment() {
    // The clone equals assignment_, so applyOutputAssignment() takes its first branch and touches
    // only pairings that resolve differently. Passing the stored values means a pixel-clock event
    // arises only where the clock has moved since it was last read.
    applyOutputAssignment(assignment_->clone(),
                          std::make_unique<std::vector<std::int32_t>>(headValues_));
}

std::unique_ptr<OutputAssignment> Vx3Device::outputAssignment() const {
    return assignment_->clone();
}

void Vx3Device::resetStreamEndpoints() {
    // A transport may have no controller, in which case there is nothing to reset.
    if (ConnectionController* controller = transport_->connectionController())
        controller->resetEndpoints();
}

bool Vx3Device::setSuspendCondition(bool condition) {
    return suspender_->setSuspendCondition(condition);
}

bool Vx3Device::setSuspendBlocked(bool blocked) {
    VX_LOG(sys::Logger::Debug) << "selective suspend " << (blocked ? "blocked" : "unblocked");
    return suspender_->setSuspendBlocked(blocked);
}

std::unique_ptr<std::vector<std::int32_t>> Vx3Device::headValues() const {
    return std::make_unique<std::vector<std::int32_t>>(headValues_);
}

void Vx3Device::processFirmwareTrace() {
    traceLogger_->fetchTraceMessages();
}

bool Vx3Device::querySuspendedDevice() {
    return suspender_->queryDeviceState();
}

bool Vx3Device::isSuspended() const {
    return suspender_->isSuspended();
}

void Vx3Device::trySelectiveSuspend() {
    // update() stands first so that it runs even without dfu_; dfu_ is told only after update()
    // returned true.
    if (suspender_->update() && dfu_)
        dfu_->setSelectiveSuspend(true);
}

// Raises the events without touching heads, outputs or assignment_. They share their kind with the
// detach events of applyOutputAssignment(), which carry the value 1 instead of 0.
void Vx3Device::announceMonitors() {
    for (std::uint8_t number = 0; number < config_.headCount; ++number) {
        if (assignment_->outputOf(number) == OutputAssignment::None)
            continue;
        MonitorChangedEvent event;
        event.kind = MonitorChangedKind::AttachedOrDetached;
        event.id = NazoId(name_, number);
        event.value = 0;
        raiseMonitorChanged(event);
    }
}

sys::VersionTriple Vx3Device::firmwareVersion() const {
    if (!dfu_)
        return {};
    return dfu_->firmwareIdentity().version;
}

// An override may alter the assignment, and the change reaches the attach loops and assignment_.
// activateOutputs() has already run by then.
void Vx3Device::applyOutputActivation(OutputAssignment&) {}

void Vx3Device::activateOutputs(const OutputAssignment& assignment) {
    for (std::size_t number = 0; number < heads_.size(); ++number) {
        if (assignment.outputOf(static_cast<std::uint8_t>(number)) == OutputAssignment::None)
            heads_[number]->attachOutput(nullptr);
    }
}

// Asks the groups in the order they were added. The first answer is the start and later ones are
// merged into it; a group that returns null is passed over. The result is null when no group
// answered, which the caller takes as a reason to change nothing.
std::unique_ptr<OutputAssignment> Vx3Device::resolve(const OutputAssignment& base) {
    std::unique_ptr<OutputAssignment> result;
    for (const std::unique_ptr<HeadGroup>& group : headGroups_) {
        std::unique_ptr<OutputAssignment> part = group->resolve(base);
        if (!part)
            continue;
        if (!result)
            result = std::move(part);
        else if (!result->merge(*part))
            VX_LOG(sys::Logger::Error)
                << "two head groups claim the same head or output; the later answer is ignored";
    }
    return result;
}

// The assignment passed in is a request, and the head groups decide what is applied. A null base
// stands for the current assignment. Null values become an empty list, so checkValue() then
// compares each active head's clock with 0.
void Vx3Device::applyOutputAssignment(std::unique_ptr<OutputAssignment> base,
                                      std::unique_ptr<std::vector<std::int32_t>> values) {
    if (!base)
        base = assignment_->clone();
    if (!values)
        values = std::make_unique<std::vector<std::int32_t>>();
    // Leaves before the assertion below, which holds only for devices with heads.
    if (config_.headCount == 0)
        return;
    if (headGroups_.empty())
        VX_ASSERT_FAILED("a device with heads has at least one head group");
    std::unique_ptr<OutputAssignment> result = resolve(*base);
    if (!result) {
        // Nothing resolved it: the assignment stays as it is.
        VX_LOG(sys::Logger::Error) << "no head group resolved the assignment; it is kept";
        return;
    }
    // One head marked 1 is enough to count the device as in use. The suspender is told before any
    // head or output is touched.
    bool headInUse = false;
    for (const auto& [head, inUse] : result->headInUse())
        headInUse = headInUse || inUse == 1;
    suspender_->setHeadsInUse(headInUse);

    // Detaches the heads that end up without an output, which is why both attach loops below can
    // skip those heads.
    activateOutputs(*result);
    applyOutputActivation(*result);

    const auto outputOfHead = [](const OutputAssignment& a, std::uint8_t head) {
        return a.outputOf(head);
    };
    // When the request started from the assignment in force, only the pairs that the groups
    // changed need work. Otherwise base says nothing reliable about the present state of the
    // heads, and the other branch applies each pair of the result again.
    if (*base == *assignment_) {
        for (std::size_t number = 0; number < heads_.size(); ++number) {
            const auto head = static_cast<std::uint8_t>(number);
            const std::uint8_t output = outputOfHead(*result, head);
            if (output != outputOfHead(*base, head) && output != OutputAssignment::None)
                heads_[number]->attachOutput(findOutput(outputs_, output));
        }
        // Pass 0 handles outputs that lose their head, pass 1 those that get one, so a head is
        // released before another output takes it. If output 0 gives up head 0 and output 1 takes
        // it, output 0 is told None in pass 0 and output 1 is told head 0 in pass 1, whatever
        // their order in outputs_.
        for (int pass = 0; pass < 2; ++pass) {
            for (const std::shared_ptr<Output>& output : outputs_) {
                const auto id = static_cast<std::uint8_t>(output->id());
                const std::uint8_t head = result->headOf(id);
                if (head == base->headOf(id) || (head == OutputAssignment::None) != (pass == 0))
                    continue;
                output->assignHead(head);
            }
        }
    } else {
        for (std::size_t number = 0; number < heads_.size(); ++number) {
            const std::uint8_t output = outputOfHead(*result, static_cast<std::uint8_t>(number));
            if (output != OutputAssignment::None)
                heads_[number]->attachOutput(findOutput(outputs_, output));
        }
        // The same two passes, release before assign, but without comparing with base: each output
        // is told its head exactly once.
        for (int pass = 0; pass < 2; ++pass) {
            for (const std::shared_ptr<Output>& output : outputs_) {
                const std::uint8_t head = result->headOf(static_cast<std::uint8_t>(output->id()));
                if ((head == OutputAssignment::None) == (pass == 0))
                    output->assignHead(head);
            }
        }
    }

    // The new assignment is stored and the page layout informed before any event goes out, so a
    // handler that calls outputAssignment() sees the new state. base still holds the request for
    // the comparison.
    assignment_ = std::move(result);
    pageLayout_->assignmentChanged(*assignment_);

    const std::vector<HeadDiff> diffs = diffHeads(*base, *assignment_);
    // Detachments go out for all heads before the first attachment, so a listener sees a monitor
    // leave its old head before it turns up on another.
    for (const HeadDiff& diff : diffs) {
        if (diff.baseActive && !diff.newActive) {
            MonitorChangedEvent event;
            event.kind = MonitorChangedKind::AttachedOrDetached;
            event.id = NazoId(name_, diff.headId);
            event.value = 1;
            raiseMonitorChanged(event);
        }
    }
    // One head can get several events in a call. A head that turns active is reported as attached,
    // one that stays active on another output as changed; both then go through the monitor and
    // clock checks.
    for (std::size_t index = 0; index < diffs.size(); ++index) {
        const HeadDiff& diff = diffs[index];
        const bool sdmRule = sdmRuleHolds(diffs, index);
        MonitorChangedEvent event;
        event.id = NazoId(name_, diff.headId);
        if (!diff.baseActive && diff.newActive) {
            event.kind = MonitorChangedKind::AttachedOrDetached;
            raiseMonitorChanged(event);
        }
        if (diff.baseActive && diff.newActive && diff.newOutput != diff.baseOutput) {
            event.kind = MonitorChangedKind::MonitorChanged;
            raiseMonitorChanged(event);
        }
        if (diff.newActive) {
            checkMonitor(diff, sdmRule);
            checkValue(diff, *values);
        }
    }
}

std::vector<Vx3Device::HeadDiff> Vx3Device::diffHeads(const OutputAssignment& base,
                                                      const OutputAssignment& applied) const {
    std::vector<HeadDiff> diffs;
    for (const std::unique_ptr<Head>& head : heads_) {
        HeadDiff diff;
        diff.head = head.get();
        diff.headId = static_cast<std::uint8_t>(head->id());
        diff.newOutput = applied.outputOf(diff.headId);
        diff.baseOutput = base.outputOf(diff.headId);
        // A head counts as active only when it has an output and the assignment marks that output
        // active. The test against NoOutput comes first so that isActive() is not asked about 255.
        diff.baseActive = diff.baseOutput != NoOutput && base.isActive(diff.baseOutput);
        diff.newActive = diff.newOutput != NoOutput && applied.isActive(diff.newOutput);
        diffs.push_back(diff);
    }
    return diffs;
}

// Holds for an active head on an SDM output when some other head became active or inactive. With
// head 0 staying on such an output while head 1 turns active, it is true for head 0, and
// checkMonitor() then reports a change without comparing EDIDs.
bool Vx3Device::sdmRuleHolds(const std::vector<HeadDiff>& diffs, std::size_t index) const {
    const HeadDiff& diff = diffs[index];
    if (!diff.newActive)
        return false;
    Output* output = findOutput(outputs_, diff.newOutput);
    if (output == nullptr || !sdmFinder_.isSdmOutput(*output))
        return false;
    for (std::size_t other = 0; other < diffs.size(); ++other) {
        if (other != index && diffs[other].baseActive != diffs[other].newActive)
            return true;
    }
    return false;
}

// Finds a monitor that was swapped while the head kept its output. A first sighting is only
// recorded, and a head that moved to another output is left to the caller, which raises the attach
// or change event itself.
void Vx3Device::checkMonitor(const HeadDiff& diff, bool sdmRule) {
    sys::Edid edid;
    diff.head->readEdid(edid);
    const bool seen = seenHeads_.at(diff.headId);
    MonitorChangedEvent event;
    event.kind = MonitorChangedKind::MonitorChanged;
    event.id = NazoId(name_, diff.headId);
    if (sdmRule) {
        raiseMonitorChanged(event);
    } else if (seen && diff.newOutput == diff.baseOutput) {
        const auto known = knownEdids_.find(diff.headId);
        if (known == knownEdids_.end() || !vx3_device::sameEdid(known->second, edid))
            raiseMonitorChanged(event);
    }
    // Recorded on each path, whether or not an event was raised, so that the next call compares
    // with the latest reading. Detaching a head does not clear either record.
    seenHeads_.at(diff.headId) = true;
    knownEdids_.insert_or_assign(diff.headId, std::move(edid));
}

// The clock is compared with what the caller passed, not with the stored value. If 165000000 was
// passed for the head and it now reads 330000000, an event is raised; with an empty list a nonzero
// clock is enough.
void Vx3Device::checkValue(const HeadDiff& diff, const std::vector<std::int32_t>& values) {
    const auto clock = static_cast<std::int32_t>(diff.head->outputMaxPixelClock());
    // Stored before the event, so that a handler calling headValues() gets the new reading.
    headValues_.at(diff.headId) = clock;
    // A head the caller passed no value for compares with 0, the value of a head never read.
    const std::int32_t passed = diff.headId < values.size() ? values[diff.headId] : 0;
    if (clock != passed) {
        MonitorChangedEvent event;
        event.kind = MonitorChangedKind::PixelClockChanged;
        event.id = NazoId(name_, diff.headId);
        raiseMonitorChanged(event);
    }
}

// The groups are given outputs(), which the constructor has filled by the time a chip class can
// call this. A second call appends further groups, with indexes starting at 0 again.
void Vx3Device::addHeadGroups(HeadGroupFactory* groupFactory,
                              IHeadOutputMappingPolicyFactory* mappingPolicyFactory,
                              std::uint8_t count) {
    if (groupFactory == nullptr || mappingPolicyFactory == nullptr)
        throw std::invalid_argument("a device needs its head-group and mapping policy factories");
    for (std::uint8_t index = 0; index < count; ++index) {
        std::unique_ptr<HeadGroup> group =
            groupFactory->create(index, *mappingPolicyFactory, outputs(), sdmFinder());
        // Groups appended before the failing one stay in headGroups_.
        if (!group)
            throw std::invalid_argument("a head group factory returned no group");
        headGroups_.push_back(std::move(group));
    }
}

// Null keeps the present suspender, so suspender_ is not emptied here and the methods that forward
// to it need no check.
void Vx3Device::replaceSuspender(std::unique_ptr<INazoSelectiveSuspender> suspender) {
    if (suspender)
        suspender_ = std::move(suspender);
}

void Vx3Device::raiseMonitorChanged(const MonitorChangedEvent& event) {
    // The class is a source of several event types, so the qualified name says which notify() is
    // meant.
    sys::EventTemplate<MonitorChangedEvent>::Source::notify(event);
}

void Vx3Device::raiseMonitorButton(const MonitorButtonEvent& event) {
    sys::EventTemplate<MonitorButtonEvent>::Source::notify(event);
}

// The handlers below all end here; listeners get only the device name and the kind, not the
// original event.
void Vx3Device::raiseState(std::int32_t kind) {
    DeviceStateChangedEvent event;
    event.name = name_;
    event.kind = kind;
    sys::EventTemplate<DeviceStateChangedEvent>::Source::notify(event);
}

// Kinds other than these two are dropped and raise no device event.
void Vx3Device::handle(const sys::EventTemplate<OutputStateChangedEvent>::Source*,
                       const OutputStateChangedEvent& event) {
    if (event.kind == OutputStateKind::PlugChanged)
        raiseState(DeviceStateKind::OutputPlugChanged);
    else if (event.kind == OutputStateKind::ModeRequested)
        raiseState(DeviceStateKind::OutputModeRequested);
}

void Vx3Device::handle(const sys::EventTemplate<FirmwareTraceEvent>::Source*,
                       const FirmwareTraceEvent&) {
    raiseState(DeviceStateKind::FirmwareTrace);
}

void Vx3Device::handle(const sys::EventTemplate<transport::TransportErrorEvent>::Source*,
                       const transport::TransportErrorEvent&) {
    raiseState(DeviceStateKind::TransportError);
}

} // namespace vx::nazo::vx3::device

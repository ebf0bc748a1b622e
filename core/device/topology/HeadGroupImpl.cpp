/*
 * Resolves the group's share of a device assignment and keeps the set of outputs it covers. The
 * constructor reads head and output numbers from the protocol, filters the outputs and builds a
 * map whose shape says which heads and outputs belong here. resolve fills that shape from the
 * caller's assignment, then lets the policy free and give heads. Numbers reported later by a
 * change event wait until the next setOutputs applies them.
 */
#include "core/device/topology/HeadGroupImpl.h"

#include <algorithm>

namespace vx::nazo::vx3::device {

HeadGroupImpl::HeadGroupImpl(std::unique_ptr<HeadGroupManagementProtocol> protocol,
                             IHeadOutputMappingPolicyFactory& policyFactory,
                             const OutputList& outputs, const SDMOutputFinder& finder)
    : Logged("HeadGroup"), protocol_(std::move(protocol)) {
    if (!protocol_)
        throw InvalidHeadGroupException("Head group creation failed");
    protocolListen_ =
        std::make_unique<sys::EventTemplate<HeadGroupChagedEvent>::Listen>(this, protocol_.get());
    outputs_ = outputs;
    headIds_ = protocol_->heads();
    outputIds_ = protocol_->outputs();
    if (headIds_.empty() || outputIds_.empty()) {
        VX_LOG(sys::Logger::Error) << "the adapter reports " << headIds_.size() << " heads and "
                                   << outputIds_.size() << " outputs for the group";
        throw InvalidHeadGroupException("Head group creation failed");
    }
    keepOwnOutputs();
    buildGroupMap();
    // The listener is in place and the lists are read, which is all the handler needs; it does not
    // use the policy made next.
    protocol_->enableEvents(1);
    policy_ = policyFactory.create(outputs_, finder);
}

HeadGroupImpl::~HeadGroupImpl() {
    // Waits for a change event in delivery: its handler uses the members that go next.
    protocolListen_.reset();
    protocol_->enableEvents(0);
    policy_.reset();
}

std::vector<std::uint8_t> HeadGroupImpl::outputIds() const {
    sys::ScopedLock lock(outputIdsLock_);
    return outputIds_;
}

// The numbers are taken as contiguous from the first of each list.
void HeadGroupImpl::buildGroupMap() {
    groupMap_.reset();
    const std::vector<std::uint8_t>& outputs = appliedOutputIds_;
    if (headIds_.empty() || outputs.empty())
        return;
    // Heads 2 and 3 with outputs 4, 5 and 6 give the arguments 2, 2, 4, 3.
    groupMap_ = std::make_unique<OutputAssignment>(
        static_cast<std::uint8_t>(headIds_[0]), static_cast<std::uint8_t>(headIds_.size()),
        outputs[0], static_cast<std::uint8_t>(outputs.size()));
}

void HeadGroupImpl::keepOwnOutputs() {
    appliedOutputIds_ = outputIds();
    const std::vector<std::uint8_t>& ids = appliedOutputIds_;
    // Null entries go too, so resolve can dereference every output left.
    std::erase_if(outputs_, [&ids](const std::shared_ptr<Output>& output) {
        return !output || std::find(ids.begin(), ids.end(), output->id()) == ids.end();
    });
}

std::unique_ptr<OutputAssignment> HeadGroupImpl::resolve(const OutputAssignment& assignment) {
    if (outputsChanged_) {
        buildGroupMap();
        outputsChanged_ = false;
    }
    if (!groupMap_)
        return std::make_unique<OutputAssignment>();
    groupMap_ = assignment.restrictTo(*groupMap_);
    for (const auto& output : outputs_) {
        const auto id = static_cast<std::uint8_t>(output->id());
        // Freeing comes first, so the pass below can reuse the heads. An output of unknown
        // presence keeps its head here and counts as present there.
        if (!output->isMonitorPresent() && !output->isPresenceUnknown() &&
            groupMap_->headOf(id) != OutputAssignment::None)
            groupMap_ = policy_->unmap(*groupMap_, id);
    }
    // Asked once, after the freeing; when true, outputs that already have a head are mapped again
    // as well.
    const bool exclusive = policy_->requiresRemap(*groupMap_);
    for (const auto& output : outputs_) {
        const auto id = static_cast<std::uint8_t>(output->id());
        if ((output->isMonitorPresent() || output->isPresenceUnknown()) &&
            (exclusive || groupMap_->headOf(id) == OutputAssignment::None))
            groupMap_ = policy_->map(*groupMap_, id);
    }
    // The caller gets a copy; the kept map is the shape for the next call.
    return groupMap_->clone();
}

void HeadGroupImpl::setOutputs(const OutputList& outputs) {
    outputs_ = outputs;
    keepOwnOutputs();
    outputsChanged_ = true;
}

// A failed re-read keeps the last good list: a group without outputs could never map again.
void HeadGroupImpl::handle(const sys::EventTemplate<HeadGroupChagedEvent>::Source*,
                           const HeadGroupChagedEvent&) {
    std::vector<std::uint8_t> fresh = protocol_->outputs();
    if (fresh.empty()) {
        VX_LOG(sys::Logger::Warn) << "the group's outputs could not be read again; the last "
                                     "list is kept";
        return;
    }
    // Taken only after the protocol read, so outputIds does not wait on the channel.
    sys::ScopedLock lock(outputIdsLock_);
    if (fresh != outputIds_)
        outputIds_ = std::move(fresh);
}

} // namespace vx::nazo::vx3::device

/*
 * Answers for one output by combining what its protocol reports about the connector with the
 * limits in the adapter's configuration. A mode has to pass size, depth, pixel clock, the device's
 * filter and the connector's clock range; support then adds the rule for extended clocks. Timings
 * come from the EDID read through the protocol and go through rules that are given this output as
 * their source of information. Protocol events are re-sent to this output's own listeners, beside
 * the one raised for a newly requested mode.
 */
#include "core/device/topology/OutputImpl.h"

#include "core/device/topology/DirectOutputInfoProvider.h"
#include "core/monitor/edid/MonitorSpecExtractorFromEDID.h"
#include "core/monitor/modes/StandardVideoTimingRules.h"
#include "core/sys/assert/Assert.h"

#include <stdexcept>

namespace vx::nazo::vx3::device {

namespace {

struct OutputDepthSet {
    std::uint32_t clock;
    bool flags[6];
};

// A depth set accepts 16 bits with flag 0, 24 with flag 1 or 2, 30 with 3, 36 with 4, 40 with
// 5. Any other depth is a caller's fault.
bool outputDepthAccepted(const OutputDepthSet& set, std::int32_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 16:
        return set.flags[0];
    case 24:
        return set.flags[1] || set.flags[2];
    case 30:
        return set.flags[3];
    case 36:
        return set.flags[4];
    case 40:
        return set.flags[5];
    default:
        VX_ASSERT_FAILED("bits per pixel of 16, 24, 30, 36 or 40");
        return false;
    }
}

// The SDM pair, maxPixelClock with the B flags, replaces the standard pair rather than adding to
// it. With sdmCapable a 24-bit mode needs featureB1 or featureB2, and the A flags play no part.
OutputDepthSet outputDepthSet(const DeviceConfig& c) {
    if (c.sdmCapable)
        return {c.maxPixelClock,
                {c.featureB0, c.featureB1, c.featureB2, c.featureB3, c.featureB4, c.featureB5}};
    return {c.minPixelClock,
            {c.featureA0, c.featureA1, c.featureA2, c.featureA3, c.featureA4, c.featureA5}};
}

} // namespace

OutputImpl::OutputImpl(const DeviceConfig& config,
                       std::unique_ptr<OutputManagementProtocol> protocol, std::uint32_t id,
                       std::unique_ptr<DeviceDependentModeFilter> modeFilter)
    : config_(config), protocol_(std::move(protocol)), id_(id) {
    if (!protocol_) {
        VX_ASSERT_FAILED("output protocol present");
        throw std::invalid_argument("An output needs its management protocol");
    }
    protocolListen_ = std::make_unique<sys::EventTemplate<OutputStateChangedEvent>::Listen>(
        this, protocol_.get());
    modeFilter_ = std::move(modeFilter);
    if (!modeFilter_) {
        VX_ASSERT_FAILED("output mode filter present");
        throw std::invalid_argument("An output needs a mode filter");
    }
    // The provider is built on a reference to this object, so the executor is kept as a member and
    // ends with it.
    ruleExecutor_ =
        sys::rules::makeStandardRuleExecutor(std::make_shared<DirectOutputInfoProvider>(*this));
}

// Members go in reverse order: the subscription before the protocol it points to.
OutputImpl::~OutputImpl() = default;

void OutputImpl::activate() {
    protocol_->setOutputActive(true);
    protocol_->refresh();
}

void OutputImpl::deactivate() {
    protocol_->setOutputActive(false);
    protocol_->refresh();
}

bool OutputImpl::isActive() {
    return protocol_->getOutputConfig().active;
}

std::uint8_t OutputImpl::priority() {
    return protocol_->getOutputConfig().priority;
}

bool OutputImpl::readEdid(sys::Edid& edid) {
    return protocol_->readEdid(edid);
}

OutputTimings OutputImpl::getVideoTimings() {
    sys::Edid edid;
    readEdid(edid);
    const sys::MonitorSpecExtractorFromEDID extractor(edid);
    // The extractor's validity decides here, not the result of readEdid. An invalid EDID yields an
    // empty list, and both rule passes still run on it: filter on what was read, generate for the
    // extra timings.
    const sys::VideoTimings read = extractor.isValid() ? extractor.timings() : sys::VideoTimings{};
    return {ruleExecutor_->filter(extractor, read), ruleExecutor_->generate(extractor, read)};
}

std::uint32_t OutputImpl::outputType() {
    return protocol_->getOutputConfig().connectorKind;
}

std::uint8_t OutputImpl::statusFlag() {
    return protocol_->getOutputConfig().statusFlag ? 1 : 0;
}

std::uint32_t OutputImpl::highestPixelClock() {
    return protocol_->getOutputConfig().maxPixelClock;
}

// Tests the adapter's limits first and asks the protocol only about a mode that passed them. The
// restriction flag is not considered; that is left to isModeSupported.
bool OutputImpl::isModeWithinLimits(const sys::VideoMode& mode) {
    const std::uint32_t width = mode.horizontal.active;
    const std::uint32_t height = mode.vertical.active;
    if (width > config_.maxWidth || height > config_.maxHeight ||
        width * height > config_.maxPixels)
        return false;
    const OutputDepthSet set = outputDepthSet(config_);
    const std::uint64_t clock = pixelClockHz(mode);
    // An unlisted depth is refused as well as asserted. The clock limit is inclusive: a mode at
    // exactly set.clock passes.
    if (!outputDepthAccepted(set, mode.bitsPerPixel) || clock > set.clock)
        return false;
    // One snapshot serves both the filter and the clock range, so the two judge the same connector
    // state.
    const OutputConfig connector = protocol_->getOutputConfig();
    if (!modeFilter_->keep(mode, connector.connectorKind))
        return false;
    return clock >= connector.minPixelClock && clock <= connector.maxPixelClock;
}

bool OutputImpl::isModeSupported(const sys::VideoMode& mode) {
    if (!isModeWithinLimits(mode))
        return false;
    // With config_.minPixelClock at 100 MHz, a mode of 100 MHz needs nothing more, while one of
    // 120 MHz also needs a connector with extended-clock support and an output that is not
    // restricted.
    if (needsExtendedClock(mode))
        return protocol_->getOutputConfig().extendedClockSupported && !restricted_;
    return true;
}

bool OutputImpl::needsExtendedClock(const sys::VideoMode& mode) {
    return pixelClockHz(mode) > config_.minPixelClock;
}

bool OutputImpl::assignHead(std::uint8_t head) {
    return protocol_->setOutputAssignment(head);
}

bool OutputImpl::isMonitorPresent() {
    return protocol_->getOutputConfig().monitorPresence == MonitorPresence::Present;
}

bool OutputImpl::isPresenceUnknown() {
    return protocol_->getOutputConfig().monitorPresence == MonitorPresence::Unknown;
}

bool OutputImpl::supportsExtendedClock() {
    return protocol_->getOutputConfig().extendedClockSupported;
}

bool OutputImpl::setOutputConfiguration(std::uint32_t value) {
    return protocol_->setOutputConfig(value);
}

void OutputImpl::setAppliedMode(const sys::VideoMode& mode) {
    sys::ScopedLock lock(modeLock_);
    appliedMode_ = mode;
}

sys::VideoMode OutputImpl::getAppliedMode() const {
    sys::ScopedLock lock(modeLock_);
    return appliedMode_;
}

void OutputImpl::setRequestedMode(const sys::VideoMode& mode) {
    {
        sys::ScopedLock lock(modeLock_);
        requestedMode_ = mode;
    }
    // Sent after the lock is released, so a listener can read the mode back without running under
    // it. setAppliedMode raises no event.
    notify(OutputStateChangedEvent{OutputStateKind::ModeRequested});
}

sys::VideoMode OutputImpl::getRequestedMode() const {
    sys::ScopedLock lock(modeLock_);
    return requestedMode_;
}

bool OutputImpl::read(std::uint8_t* buffer, std::size_t capacity) {
    return protocol_->read(buffer, capacity);
}

bool OutputImpl::write(const std::uint8_t* data, std::size_t length) {
    return protocol_->write(data, length);
}

void OutputImpl::handle(const sys::EventTemplate<OutputStateChangedEvent>::Source*,
                        const OutputStateChangedEvent& event) {
    notify(event);
}

} // namespace vx::nazo::vx3::device

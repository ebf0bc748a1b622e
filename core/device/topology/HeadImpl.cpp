/*
 * Carries a head's requests along two paths. Questions about the monitor and its modes go to the
 * attached output under lock_, and answer false, zero or an empty value while none is attached;
 * blanking, power saving and layout go straight to the management protocol. setMode uses both: it
 * records the mode on the output, sends it to the adapter and then replaces the current mode.
 * Detaching the output clears that mode again through resetMode.
 */
#include "core/device/topology/HeadImpl.h"

#include "core/transport/OutStreamWriter.h"

#include <stdexcept>
#include <string>

namespace vx::nazo::vx3::device {

// Stream ids are not contiguous: heads 0 and 1 use streams 0 and 1, while heads 2 to 7 use 8 to
// 13, so head 2 writes to stream 8. A head of 8 or more throws before the table is read.
std::uint8_t headStreamId(std::uint32_t head) {
    static constexpr std::uint8_t streams[] = {0, 1, 8, 9, 10, 11, 12, 13};
    if (head >= std::size(streams))
        throw std::runtime_error("Unknown head id");
    return streams[head];
}

HeadImpl::HeadImpl(transport::Transport& transport,
                   std::unique_ptr<HeadManagementProtocol> protocol, std::uint32_t id)
    : Logged("Head", std::to_string(id)), protocol_(std::move(protocol)), id_(id) {
    if (!protocol_)
        throw std::invalid_argument("A head needs its management protocol");
    // An id above 7 throws here, before any stream is requested from the transport.
    std::unique_ptr<transport::OutStream> stream = transport.createOutStream(headStreamId(id));
    if (!stream)
        throw std::runtime_error("Head " + std::to_string(id) + " has no output stream");
    streamWriter_ = transport::makeOutStreamWriter(std::move(stream));
}

HeadImpl::~HeadImpl() = default;

bool HeadImpl::isMonitorConnected() {
    sys::ScopedLock lock(lock_);
    // The null test and the call share one lock, so attachOutput cannot swap the pointer between
    // them. The other output queries follow the same pattern.
    return output_ != nullptr && output_->isMonitorPresent();
}

bool HeadImpl::readEdid(sys::Edid& edid) {
    sys::ScopedLock lock(lock_);
    return output_ != nullptr && output_->readEdid(edid);
}

OutputTimings HeadImpl::getVideoTimings() {
    sys::ScopedLock lock(lock_);
    return output_ != nullptr ? output_->getVideoTimings() : OutputTimings{};
}

OutputStatus HeadImpl::getOutputStatus() {
    sys::ScopedLock lock(lock_);
    if (output_ == nullptr)
        return {};
    return {output_->outputType(), output_->statusFlag()};
}

sys::VideoMode HeadImpl::getCurrentMode() {
    sys::ScopedLock lock(modeLock_);
    return currentMode_;
}

void HeadImpl::replaceCurrentMode(const sys::VideoMode& mode) {
    // Takes modeLock_ alone. attachOutput reaches this with lock_ already held, so the order is
    // lock_ first, then modeLock_; taking them the other way round could deadlock.
    sys::ScopedLock lock(modeLock_);
    currentMode_ = mode;
}

bool HeadImpl::isModeSupported(const sys::VideoMode& mode) {
    sys::ScopedLock lock(lock_);
    return output_ != nullptr && output_->isModeSupported(mode);
}

bool HeadImpl::isModeWithinLimits(const sys::VideoMode& mode) {
    sys::ScopedLock lock(lock_);
    return output_ != nullptr && output_->isModeWithinLimits(mode);
}

bool HeadImpl::setBlanking(bool blank) {
    // Needs no attached output, so lock_ is not taken.
    return protocol_->setBlanking(blank ? 1 : 0);
}

bool HeadImpl::setPowerSaving(std::uint8_t level) {
    return protocol_->setPowerSaving(level);
}

// Only head 0 may carry a mode above the adapter's ordinary clock: on another head such a mode
// is recorded as requested, so that the mapping policy can move it to head 0, and not sent.
void HeadImpl::setMode(const sys::VideoMode& mode) {
    std::uint16_t flags = ModeFlags::Standard;
    {
        sys::ScopedLock lock(lock_);
        // With no output nothing is sent, and the current mode stays as it was.
        if (output_ == nullptr)
            return;
        // Recorded before the clock check, so a mode held back below is still visible as
        // requested. This raises the output's state event on the calling thread, with lock_ held.
        output_->setRequestedMode(mode);
        const bool extended = output_->needsExtendedClock(mode);
        // For example, head 1 given a mode that needs the extended clock stops here: the applied
        // and current modes keep their old values. Head 0 goes on with the ExtendedClock flag.
        if (id_ != 0 && extended)
            return;
        output_->setAppliedMode(mode);
        if (extended)
            flags = ModeFlags::ExtendedClock;
    }
    // A refusal is logged by the protocol; the mode stays the head's current one regardless.
    protocol_->setVideoMode(mode, flags, 2, 0);
    replaceCurrentMode(mode);
}

bool HeadImpl::setOutputConfiguration(std::uint32_t value) {
    sys::ScopedLock lock(lock_);
    return output_ != nullptr && output_->setOutputConfiguration(value);
}

bool HeadImpl::isOutputRestricted() {
    sys::ScopedLock lock(lock_);
    return output_ != nullptr && output_->isRestricted();
}

sys::VideoMode HeadImpl::getOutputMode() {
    sys::ScopedLock lock(lock_);
    return output_ != nullptr ? output_->getAppliedMode() : sys::VideoMode{};
}

void HeadImpl::setLayout(const PageLayoutParameters& layout) {
    protocol_->setLayout(layout);
}

void HeadImpl::resetMode() {
    // A default-constructed mode stands for no mode, both in currentMode_ and in the Clear
    // request.
    const sys::VideoMode invalid;
    replaceCurrentMode(invalid);
    protocol_->setVideoMode(invalid, ModeFlags::Clear, 2, 0);
}

void HeadImpl::attachOutput(Output* output) {
    sys::ScopedLock lock(lock_);
    // Only the change from an output to none clears the mode. Replacing one output by another
    // keeps it, and detaching twice sends nothing the second time.
    if (output == nullptr && output_ != nullptr)
        resetMode();
    output_ = output;
}

PageLayoutParameters HeadImpl::layout() {
    return protocol_->layout();
}

std::uint32_t HeadImpl::outputMaxPixelClock() {
    sys::ScopedLock lock(lock_);
    return output_ != nullptr ? output_->highestPixelClock() : 0;
}

bool HeadImpl::read(std::uint8_t* buffer, std::size_t capacity) {
    sys::ScopedLock lock(lock_);
    return output_ != nullptr && output_->read(buffer, capacity);
}

bool HeadImpl::write(const std::uint8_t* data, std::size_t length) {
    sys::ScopedLock lock(lock_);
    return output_ != nullptr && output_->write(data, length);
}

} // namespace vx::nazo::vx3::device

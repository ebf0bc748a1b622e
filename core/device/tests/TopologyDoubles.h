/*
 * Stands in for the layers around the adapter topology, so that a test can steer them and read
 * back what reached them. Tests set public fields before the call under test; the overrides answer
 * from those fields or with a constant. Arguments worth checking go into vectors, which keep the
 * order of calls, or into single fields such as applied, which keep the latest value. None of the
 * doubles takes a lock, so calls and checks belong on one thread or need the test's own ordering.
 */
#pragma once
// Test doubles of the adapter topology: outputs, output protocols, head protocols and a
// transport whose out streams take everything, each settable and recording what it was asked.

#include "core/device/protocol/HeadGroupManagementProtocol.h"
#include "core/device/protocol/HeadManagementProtocol.h"
#include "core/device/protocol/OutputManagementProtocol.h"
#include "core/device/topology/Output.h"
#include "core/device/topology/OutputAssignment.h"
#include "core/transport/Transport.h"

#include <memory>
#include <string>
#include <vector>

namespace vx::nazo::vx3::device::test {

constexpr std::uint8_t noHead = OutputAssignment::None;

// A timing of that size and clock (kHz) with ordinary blanking.
sys::VideoTiming testTiming(std::uint16_t width, std::uint16_t height, std::uint32_t clockKHz);

// An output whose every answer is a field of the double.
class FakeOutput : public Output {
public:
    FakeOutput(std::uint32_t outputNumber, std::uint32_t connectorKind,
               std::uint32_t monitorPresence)
        : number(outputNumber), kind(connectorKind), presence(monitorPresence) {}

    void activate() override { active = true; }
    void deactivate() override { active = false; }
    bool isActive() override { return active; }
    std::uint8_t priority() override { return reportedPriority; }
    std::uint32_t id() const override { return number; }
    bool readEdid(sys::Edid&) override { return false; }
    OutputTimings getVideoTimings() override {
        // Counted per call, so a test can tell a cached list from one read again.
        ++timingReads;
        return offered;
    }
    std::uint32_t outputType() override { return kind; }
    std::uint8_t statusFlag() override { return 0; }
    std::uint32_t highestPixelClock() override { return clock; }
    bool isModeSupported(const sys::VideoMode& mode) override {
        // Shared with isModeWithinLimits(): whichever check ran last leaves its depth here, and -1
        // means neither has run.
        askedDepth = mode.bitsPerPixel;
        return true;
    }
    bool isModeWithinLimits(const sys::VideoMode& mode) override {
        askedDepth = mode.bitsPerPixel;
        return true;
    }
    bool needsExtendedClock(const sys::VideoMode& mode) override {
        // Strictly above the limit: with the default, 165'000'000 Hz still fits the standard clock
        // and 165'000'001 Hz needs the extended one.
        return pixelClockHz(mode) > standardLimit;
    }
    bool assignHead(std::uint8_t head) override {
        assignedHead = head;
        return true;
    }
    // A presence that is neither Present nor Unknown makes both this and isPresenceUnknown()
    // false, so the caller sees a connector known to be empty.
    bool isMonitorPresent() override { return presence == MonitorPresence::Present; }
    bool isPresenceUnknown() override { return presence == MonitorPresence::Unknown; }
    bool supportsExtendedClock() override { return extendedClock; }
    bool setOutputConfiguration(std::uint32_t) override { return true; }
    void setRestricted(bool value) override { restricted = value; }
    bool isRestricted() const override { return restricted; }
    // Kept apart from the requested mode, so setting one does not alter the other.
    void setAppliedMode(const sys::VideoMode& mode) override { applied = mode; }
    sys::VideoMode getAppliedMode() const override { return applied; }
    void setRequestedMode(const sys::VideoMode& mode) override { requested = mode; }
    sys::VideoMode getRequestedMode() const override { return requested; }
    bool read(std::uint8_t*, std::size_t) override { return false; }
    bool write(const std::uint8_t*, std::size_t) override { return false; }

    std::uint32_t number;
    std::uint32_t kind;
    std::uint32_t presence;
    std::uint8_t reportedPriority = 255;
    std::uint32_t clock = 165'000'000;
    std::uint32_t standardLimit = 165'000'000;
    bool extendedClock = false;
    bool active = false;
    bool restricted = false;
    // Starts at 255, so an assignment of head 0 can be told from no assignment.
    std::uint8_t assignedHead = 255;
    int timingReads = 0;
    std::int32_t askedDepth = -1;
    OutputTimings offered;
    sys::VideoMode applied;
    sys::VideoMode requested;
};

// A connector whose configuration the test sets; records activations and assignments.
class FakeOutputProtocol : public OutputManagementProtocol {
public:
    OutputConfig getOutputConfig() override { return config; }
    bool readEdid(sys::Edid& target) override {
        // Copied even when edid is empty: the caller's Edid is then overwritten although the
        // result is false.
        target = edid;
        return edid.length() != 0;
    }
    bool setOutputAssignment(std::uint8_t head) override {
        // Appended, not replaced, so a test sees repeated assignments and their order.
        assignments.push_back(head);
        return true;
    }
    // Taken from config, so it cannot disagree with what getOutputConfig() reports.
    bool getStatusFlag() override { return config.statusFlag; }
    bool setOutputConfig(std::uint32_t value) override {
        configValues.push_back(value);
        return true;
    }
    std::uint16_t getPanelProperty(std::uint32_t, std::uint32_t&) override { return 0; }
    bool setPanelProperty(std::uint32_t, std::uint32_t) override { return true; }
    std::uint16_t enableOutputPlug(bool) override { return 0; }
    bool setOutputActive(bool on) override {
        activations.push_back(on);
        return true;
    }
    bool setLinkLimits(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override {
        return true;
    }
    void refresh() override { ++refreshes; }
    bool read(std::uint8_t*, std::size_t) override { return false; }
    bool write(const std::uint8_t*, std::size_t) override { return true; }

    OutputConfig config;
    sys::Edid edid;
    std::vector<std::uint8_t> assignments;
    std::vector<std::uint32_t> configValues;
    std::vector<bool> activations;
    int refreshes = 0;
};

// What a head was told to show: the arguments of one setVideoMode() call, less the last, which is
// not kept.
struct SentMode {
    sys::VideoTiming timing;
    std::uint16_t flags;
    std::uint8_t dmaFormat;
};

class FakeHeadProtocol : public HeadManagementProtocol {
public:
    // The list belongs to the test and must outlive the protocol. In return it can be read after
    // the protocol has been destroyed, and several heads may share one list in call order.
    explicit FakeHeadProtocol(std::vector<SentMode>& sent) : sent_(sent) {}
    bool setVideoMode(const sys::VideoTiming& timing, std::uint16_t flags, std::uint8_t dmaFormat,
                      std::uint32_t) override {
        sent_.push_back({timing, flags, dmaFormat});
        return true;
    }
    bool setBlanking(std::uint8_t) override { return true; }
    bool setPowerSaving(std::uint8_t) override { return true; }
    bool setCursorPosition(std::uint16_t, std::uint16_t, bool) override { return true; }
    bool setCursorFormat(std::uint8_t, std::uint8_t, std::uint8_t) override { return true; }
    bool setCursorData(std::uint16_t, const std::vector<std::uint8_t>&) override { return true; }
    FrameFlipState getLatestFrameFlip() override { return {}; }
    // Gives layout() its answer; until the first call that is a default PageLayoutParameters.
    void setLayout(const PageLayoutParameters& layout) override { layout_ = layout; }
    PageLayoutParameters layout() override { return layout_; }

private:
    std::vector<SentMode>& sent_;
    PageLayoutParameters layout_;
};

// Out streams that take everything; records the stream ids opened.
class FakeTransport : public transport::Transport {
public:
    std::unique_ptr<transport::OutStream> createOutStream(std::uint8_t streamId) override;
    // Null: nothing can be read back through this transport, so the code under test must not need
    // an in stream.
    std::unique_ptr<transport::InStream> createInStream(std::uint8_t) override { return nullptr; }
    // Points into this object, so it is valid only while the transport lives.
    ConnectionController* connectionController() override { return &controller; }
    transport::TransportKind kind() override { return transport::TransportKind::Direct; }

    std::vector<std::uint8_t> opened;
    // No output stream for anyone (a transport whose device has gone).
    bool refusesStreams = false;
    NullConnectionController controller;
};

// A head group whose lists the test sets.
class FakeHeadGroupProtocol : public HeadGroupManagementProtocol {
public:
    // Both lists are moved in, and heads() and outputs() hand out copies, so a later edit of
    // headList shows up at the next call.
    FakeHeadGroupProtocol(std::vector<std::uint32_t> h, std::vector<std::uint8_t> o)
        : headList(std::move(h)), outputList(std::move(o)) {}
    std::vector<std::uint32_t> heads() override { return headList; }
    std::vector<std::uint8_t> outputs() override { return outputList; }
    std::uint16_t enableEvents(std::uint32_t value) override {
        events.push_back(value);
        return 0;
    }

    std::vector<std::uint32_t> headList;
    std::vector<std::uint8_t> outputList;
    std::vector<std::uint32_t> events;
};

} // namespace vx::nazo::vx3::device::test

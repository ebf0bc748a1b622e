#pragma once
// One display pipeline of an adapter: it scans one frame buffer with one video mode out to the
// output it is attached to. HeadControl is what a head's control sees; Head adds what the
// device needs.

#include "core/device/protocol/IDdcCiDisplayDevice.h"
#include "core/device/topology/Output.h"
#include "core/manager/PageLayoutParameters.h"
#include "core/monitor/edid/Edid.h"
#include "core/monitor/timing/VideoTiming.h"
#include "core/transport/Writer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::nazo::vx3::device {

// The attached output's connector kind and status flag; zeros without an output.
struct OutputStatus {
    std::uint32_t outputType = 0;
    std::uint8_t statusFlag = 0;
    friend bool operator==(const OutputStatus&, const OutputStatus&) = default;
};

class HeadControl : public IDdcCiDisplayDevice {
public:
    virtual bool isMonitorConnected() = 0;
    virtual bool readEdid(sys::Edid& edid) = 0;
    virtual OutputTimings getVideoTimings() = 0;
    virtual OutputStatus getOutputStatus() = 0;
    // The mode last sent to the adapter; any thread.
    virtual sys::VideoMode getCurrentMode() = 0;
    virtual bool isModeSupported(const sys::VideoMode& mode) = 0;
    virtual bool isModeWithinLimits(const sys::VideoMode& mode) = 0;
    virtual bool setBlanking(bool blank) = 0;
    virtual bool setPowerSaving(std::uint8_t level) = 0;
    virtual void setMode(const sys::VideoMode& mode) = 0;
    virtual bool setOutputConfiguration(std::uint32_t value) = 0;
    virtual bool isOutputRestricted() = 0;
    virtual sys::VideoMode getOutputMode() = 0;
    virtual void setLayout(const PageLayoutParameters& layout) = 0;
    // Takes the head's mode away on the adapter.
    virtual void resetMode() = 0;
};

class Head : public HeadControl {
public:
    virtual std::uint32_t id() const = 0;
    // Not owned; null detaches the head, which takes its mode away first.
    virtual void attachOutput(Output* output) = 0;
    virtual PageLayoutParameters layout() = 0;
    // Hz; 0 without an output.
    virtual std::uint32_t outputMaxPixelClock() = 0;
    // The writer of the head's picture stream.
    virtual transport::Writer& streamWriter() = 0;
};

// A device's heads, in head-number order; the device owns them.
using HeadList = std::vector<std::unique_ptr<Head>>;

// The transport stream that carries a head's blocks: 0 and 1 for heads 0 and 1, 8 to 13 for
// heads 2 to 7. std::runtime_error "Unknown head id" for any other head.
std::uint8_t headStreamId(std::uint32_t head);

} // namespace vx::nazo::vx3::device

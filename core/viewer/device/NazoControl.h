#pragma once
// What a viewer needs of the control interface of one adapter output. The device model
// implements it; the viewers hold it through shared pointers. Every operation may be called
// from the viewer-provider thread while the device's threads raise events; the control guards
// itself.

#include "core/monitor/edid/Edid.h"
#include "core/monitor/timing/VideoTiming.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/object/WeakIdentity.h"
#include "core/sys/text/HexText.h"

#include <cstdint>
#include <string>

namespace vx::dez::update {
class ICanvasViewer;
}

namespace vx::viewer::nazo {

namespace nazoState {
enum Enum : std::int32_t {
    NazoDisconnected = 0,
    NazoBusy = 1,
    NazoFree = 2,
    NazoConnectedWithMonitorConnected = 3,
    NazoConnectedButMonitorDisconnected = 4,
};
}

namespace nazotypes::BlankingMode {
enum Enum : std::int32_t {
    None = 0,
    Black = 1,
    NotSet = 2,
    Suspend = 3,
    Standby = 5,
    TempPowerOff = 6,
    PowerOff = 7,
};
} // namespace nazotypes::BlankingMode

// Raised on the device's threads.
struct NazoControlEvent {
    enum Kind : std::int32_t {
        MonitorConnected = 1,
        MonitorChange = 2,
        MonitorDisconnected = 3,
        NazoDisconnected = 4,
        StandbyButtonToggle = 6,
        MonitorModeRestricted = 7,
    };
    std::int32_t kind = 0;
    // Kind 7: the restricted mode (width, height and two further values).
    std::int32_t mode[4] = {0, 0, 0, 0};
    std::string text;
};

struct ConnectorInfo {
    enum Kind : std::int32_t {
        Unknown = 0,
        DirectlyAttached = 1,
        VGA = 2,
        DVI_D = 3,
        HDMI = 4,
        DisplayPortExternal = 5,
        DisplayPortEmbedded = 6,
        DVI_I = 7,
    };
    std::int32_t kind = Unknown;
    std::int32_t code = 0;
    std::int32_t flag = 0;
    std::uint8_t bytes[2] = {0, 0};
    friend bool operator==(const ConnectorInfo&, const ConnectorInfo&) = default;
};

// The timings an output offers for its monitor, and those the output adds on its own.
struct TimingLists {
    sys::VideoTimings offered;
    sys::VideoTimings additional;
};

class IDdcCiDisplayDevice {
public:
    virtual ~IDdcCiDisplayDevice() = default;
    virtual bool ddcCiWrite(std::uint8_t* buffer, std::uint8_t length) = 0;
    virtual bool ddcCiRead(std::uint8_t* buffer, std::uint8_t length) = 0;
};

class NazoControl : public sys::EventTemplate<NazoControlEvent>::Source {
public:
    ~NazoControl() override = default;
    // The name part of the output's identifier (without the index).
    virtual std::string getName() const = 0;
    virtual std::uint32_t getProductId() const = 0;
    virtual std::int32_t getState() const = 0;
    // In state 3 fills the record from the monitor; otherwise false, record untouched.
    virtual bool readEdid(sys::Edid& edid) = 0;
    // In state 3 fills both lists; otherwise both stay empty.
    virtual void getTimingLists(TimingLists& lists) = 0;
    virtual ConnectorInfo getConnectorInfo() const = 0;
    // The invalid mode with depth 0 outside state 3.
    virtual sys::VideoMode getCurrentMode() const = 0;
    virtual bool isModeSupported(const sys::VideoMode& mode) const = 0;
    virtual bool isModeAllowed(const sys::VideoMode& mode) const = 0;
    virtual void setBlankingMode(nazotypes::BlankingMode::Enum mode) = 0;
    virtual void setMode(const sys::VideoMode& mode, bool reportRestriction) = 0;
    // The same object on every call; it is also a source of canvas-viewer events.
    virtual dez::update::ICanvasViewer& getDeviceWindow() = 0;
    virtual IDdcCiDisplayDevice& getDdcCiDisplayDevice() = 0;
    virtual void setDrawFlag(bool textContent) = 0;
    virtual void setRenderFlag(bool videoContent) = 0;
    virtual bool supportsFeature() const = 0;
    virtual std::int32_t getFeatureLevel() const = 0;
    virtual sys::VersionTriple getFirmwareVersion() const = 0;
    // The arrival of the bus device that the device the control was last given was built on;
    // empty when that device is on no bus. Answered at once, without asking the device.
    virtual sys::WeakIdentity getArrival() const = 0;
    // A value the control keeps for its user: the serial number of the monitor whose mode the
    // viewer set last.
    virtual std::uint32_t getValue() const = 0;
    virtual void setValue(std::uint32_t value) = 0;
};

} // namespace vx::viewer::nazo

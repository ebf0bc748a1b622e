#pragma once
// The messages of one physical output of an adapter: its configuration and the monitor's EDID
// (cached, refreshed when stale), head assignment, activation, link limits, DDC/CI and panel
// properties. The adapter's plug events for the output mark the cache stale and are passed on
// as OutputStateChangedEvent kind 0. No operation throws on a failed request.

#include "core/device/protocol/IDdcCiDisplayDevice.h"
#include "core/device/protocol/OutputConfig.h"
#include "core/monitor/edid/Edid.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <cstdint>

namespace vx::nazo::vx3::device {

struct OutputStateChangedEvent {
    // 0: the adapter reported a plug change.
    std::int32_t kind = 0;
};

class OutputManagementProtocol : public sys::EventTemplate<OutputStateChangedEvent>::Source,
                                 public IDdcCiDisplayDevice {
public:
    virtual OutputConfig getOutputConfig() = 0;
    // True when the copy is a valid EDID, or when the adapter offers none.
    virtual bool readEdid(sys::Edid& edid) = 0;
    // 255: no head.
    virtual bool setOutputAssignment(std::uint8_t head) = 0;
    virtual bool getStatusFlag() = 0;
    // Sends 3 for the value 1 and 0 for any other: the only place the value is mapped.
    virtual bool setOutputConfig(std::uint32_t value) = 0;
    // The result; on 0 with a 4-byte payload the value is set, else it is left alone.
    virtual std::uint16_t getPanelProperty(std::uint32_t property, std::uint32_t& value) = 0;
    virtual bool setPanelProperty(std::uint32_t property, std::uint32_t value) = 0;
    virtual std::uint16_t enableOutputPlug(bool enable) = 0;
    virtual bool setOutputActive(bool active) = 0;
    virtual bool setLinkLimits(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) = 0;
    // Marks the cache stale and reads it again at once.
    virtual void refresh() = 0;
};

} // namespace vx::nazo::vx3::device

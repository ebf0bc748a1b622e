#pragma once
// A first-generation or network device as its component sees it: a display control and a
// source of render-control events, with the five operations the component drives it by.

#include "core/manager/nazo/NazoControlRef.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/viewer/device/NazoControl.h"

#include <cstdint>

namespace vx::nazo {

// Kind 1: the device window must render everything again.
struct RenderControlEvent {
    static constexpr std::int32_t Refresh = 1;
    std::int32_t kind = Refresh;
};

using RenderControlSource = sys::EventTemplate<RenderControlEvent>::Source;

class Device : public NazoControl, public RenderControlSource {
public:
    ~Device() override = default;
    // The periodic pass of the device-manager thread.
    virtual void service() = 0;
    virtual void stop() = 0;
    virtual void start() = 0;
    // Somebody wants the device: connect it when it is free or held by another client.
    virtual void requestOpen() = 0;
    // The connection went away.
    virtual void onRemoved() = 0;
};

} // namespace vx::nazo

#pragma once
// The record of one call into the device manager: it lives on the caller's stack for the whole
// call, and the command ring carries a pointer to it.

#include "core/manager/nazo/NazoControlRef.h"
#include "core/manager/nazo/NazoId.h"
#include "core/sys/errors/Exceptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::nazo {

namespace deviceManager {

struct Command {
    enum Kind : std::int32_t {
        Stop = 0,
        Suspend = 1,
        Resume = 2,
        ListAvailable = 3,
        CreateControl = 4,
        MonitorPowerOn = 5,
        MonitorPowerOff = 6,
    };

    std::int32_t kind = Stop;
    // Set by the thread when the command failed there.
    std::unique_ptr<sys::Exception> error;
    // ListAvailable: the list the thread fills.
    std::vector<std::string>* availableIds = nullptr;
    // CreateControl: the display asked for, the result and the viewer's persistent flag.
    const NazoId* nazoId = nullptr;
    std::shared_ptr<NazoControl> control;
    bool persistent = false;
};

enum State : std::uint32_t { Initializing = 0, Running = 1, Stopping = 2, Stopped = 3 };

// "Initializing" .. "Stopped"; a value above 3 as its number.
std::string stateName(State state);

} // namespace deviceManager
} // namespace vx::nazo

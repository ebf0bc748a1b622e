#pragma once
// Keeps an adapter out of USB selective suspend for a scope: a download or check must not find
// the adapter suspended half-way, and the switch is turned back on however the scope is left.

#include "core/device/firmware/IDfuInterface.h"

namespace vx::nazo::vx3::libfirmwareupdater {

class AutoDfuSelectiveSuspend {
public:
    // The interface is not owned and outlives the guard.
    explicit AutoDfuSelectiveSuspend(IDfuInterface& dfu) : dfu_(dfu) {
        dfu_.setSelectiveSuspend(false);
    }
    ~AutoDfuSelectiveSuspend() { dfu_.setSelectiveSuspend(true); }
    AutoDfuSelectiveSuspend(const AutoDfuSelectiveSuspend&) = delete;
    AutoDfuSelectiveSuspend& operator=(const AutoDfuSelectiveSuspend&) = delete;

private:
    IDfuInterface& dfu_;
};

} // namespace vx::nazo::vx3::libfirmwareupdater

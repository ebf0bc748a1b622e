#pragma once
// The control of one adapter display that the device manager hands out: exactly the control the
// viewers declare, so that a control the manager opened is the viewers' control.

#include "core/viewer/device/NazoControl.h"

namespace vx::nazo {

class NazoControl : public viewer::nazo::NazoControl {
public:
    ~NazoControl() override = default;
};

} // namespace vx::nazo

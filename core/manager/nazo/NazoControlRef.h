#pragma once
// The control interface of one display is the viewers' (core/viewer/device/NazoControl.h); the
// device manager only hands controls on, so a declaration is all it needs.

namespace vx::viewer::nazo {
class NazoControl;
}

namespace vx::nazo {
using NazoControl = viewer::nazo::NazoControl;
}

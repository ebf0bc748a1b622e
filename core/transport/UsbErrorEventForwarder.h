#pragma once
// Passes every UsbErrorEvent it receives on to its own handlers unchanged. Input streams report
// through it, so that their error path can outlive the transport that made them and reach the
// transport that took it over.

#include "core/platform/usb/async/AsyncEvents.h"
#include "core/sys/libutils/event/Forwarder.h"

namespace vx::nazo::vx3::transport {

using UsbErrorEventForwarder =
    sys::DeriveAndForwardEvent<sys::EventTemplate<sys::usb::UsbErrorEvent>::Source,
                               sys::usb::UsbErrorEvent>;

} // namespace vx::nazo::vx3::transport

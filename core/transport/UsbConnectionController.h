#pragma once
// The connection controller of a USB adapter: holds the opened device open, selects
// configuration 1 and claims interface 0 once, aborts the stream endpoints' pipes, and asks the
// adapter whether it offers its streams over the network. No lock: the device model's thread
// calls it; the handle serialises the I/O.

#include "core/platform/usb/handles/Handle.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/time/Clock.h"
#include "core/transport/ConnectionController.h"
#include "core/transport/ResetableEndpoints.h"

#include <memory>
#include <string>

namespace vx::nazo::vx3::transport {

using UsbHandleRef = std::shared_ptr<sys::usb::Handle>;

class UsbConnectionController : public device::ConnectionController, public sys::Logger::Logged {
public:
    // Queries made while the adapter reports its address as pending; then it offers none.
    static constexpr int NetworkAddressAttempts = 20;
    static constexpr std::int32_t NetworkAddressRetryMilliseconds = 500;

    // The clock is not owned; it is used only to sleep between address queries.
    UsbConnectionController(UsbHandleRef handle, std::unique_ptr<ResetableEndpoints> resetList,
                            const sys::Clock& clock);
    UsbConnectionController(const UsbConnectionController&) = delete;
    UsbConnectionController& operator=(const UsbConnectionController&) = delete;

    bool isClaimed() const { return claimed_; }
    UsbHandleRef usbHandle() const { return handle_; }

    void resetEndpoints() override;
    void passThroughA(std::uint8_t value) override;
    void passThroughB(std::uint8_t value) override;
    void passThroughC(std::uintptr_t value) override;

    // "a.b.c.d:port" as the adapter reports it, or empty when it offers no network path.
    std::string networkAddress();

private:
    UsbHandleRef handle_;
    std::unique_ptr<ResetableEndpoints> resetList_;
    const sys::Clock& clock_;
    bool claimed_ = false;
};

} // namespace vx::nazo::vx3::transport

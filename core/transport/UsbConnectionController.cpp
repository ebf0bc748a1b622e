/*
 * Works on a shared USB handle: the constructor configures and claims it, and later calls abort
 * pipes, forward reserved operations or query the network address. Without a handle, those calls
 * do nothing or answer with an empty string. The address query is a polling loop that blocks its
 * caller while the adapter reports the address as pending.
 */
#include "core/transport/UsbConnectionController.h"

#include "core/platform/usb/Results.h"
#include "core/sys/assert/Assert.h"
#include "core/transport/Packet.h"

#include <array>

namespace vx::nazo::vx3::transport {

namespace usb_controller {
constexpr std::uint8_t AddressRequestType = 0xC1;
constexpr std::uint8_t AddressRequest = 0x22;
constexpr std::uint16_t ReplySize = 28;
constexpr std::uint32_t ReplyTimeout = 100;
constexpr std::uint32_t StatusEnabled = 0x2;
constexpr std::uint32_t StatusConnected = 0x4;
constexpr std::uint32_t StatusPending = 0x100;
} // namespace usb_controller

UsbConnectionController::UsbConnectionController(UsbHandleRef handle,
                                                 std::unique_ptr<ResetableEndpoints> resetList,
                                                 const sys::Clock& clock)
    : Identity("UsbConnectionController", {}, nullptr), Logged("UsbConnectionController"),
      handle_(std::move(handle)), resetList_(std::move(resetList)), clock_(clock) {
    // The order matters: an interface can be claimed only in a selected configuration. A failed
    // step skips the rest and throws nothing; it shows only in isClaimed(), which the other
    // methods do not consult.
    if (handle_ && handle_->setConfiguration(1) >= 0 && handle_->claimInterface(0) >= 0)
        claimed_ = true;
}

void UsbConnectionController::resetEndpoints() {
    if (!handle_ || !resetList_)
        return;
    for (const std::uint8_t endpoint : resetList_->endpoints()) {
        if (sys::usb::isInEndpoint(endpoint))
            VX_ASSERT_FAILED("OUT endpoint in the reset list");
        handle_->abortPipe(endpoint);
    }
}

// The argument is dropped: the handle's operation takes none. The other two pass-through calls do
// the same.
void UsbConnectionController::passThroughA(std::uint8_t) {
    if (handle_)
        handle_->reservedOperation1();
}

void UsbConnectionController::passThroughB(std::uint8_t) {
    if (handle_)
        handle_->reservedOperation2();
}

void UsbConnectionController::passThroughC(std::uintptr_t) {
    if (handle_)
        handle_->reservedOperation3();
}

std::string UsbConnectionController::networkAddress() {
    using namespace usb_controller;
    if (!handle_)
        return {};
    // Only a pending address leads to another round; every other outcome returns at once. Staying
    // pending throughout costs 20 sleeps of 500 ms, so 10 seconds besides the transfers.
    for (int attempt = 0; attempt < NetworkAddressAttempts; ++attempt) {
        std::array<std::uint8_t, ReplySize> reply{};
        const std::int32_t result = handle_->controlTransfer(
            AddressRequestType, AddressRequest, 1, 0, reply.data(), ReplySize, ReplyTimeout);
        // Only a full reply of 28 bytes is read. After a shorter one, the fields not received
        // would still hold the zeros of the array; errors and short replies are not retried.
        if (result != ReplySize) {
            VX_LOG(sys::Logger::Error) << "the network address request answered " << result;
            return {};
        }
        const std::uint32_t status = packet::readU32(reply.data());
        // The status bits are tested before the address, so they overrule the pending bit: 0x102
        // is enabled and pending but not connected, and ends the query.
        if ((status & StatusEnabled) == 0) {
            VX_LOG(sys::Logger::Info) << "the adapter offers no network path";
            return {};
        }
        if ((status & StatusConnected) == 0) {
            VX_LOG(sys::Logger::Info) << "the adapter's network path is not connected";
            return {};
        }
        const std::uint32_t address = packet::readU32(reply.data() + 4);
        const std::uint16_t port = packet::readU16(reply.data() + 24);
        // A usable address and port win even while the pending bit is set. If either is zero, the
        // pending bit decides: 0x106 waits and asks again, 0x6 gives up.
        if (address != 0 && port != 0) {
            // The highest byte of the word becomes the first number of the text.
            const std::string text = std::to_string((address >> 24) & 0xFF) + "." +
                                     std::to_string((address >> 16) & 0xFF) + "." +
                                     std::to_string((address >> 8) & 0xFF) + "." +
                                     std::to_string(address & 0xFF) + ":" + std::to_string(port);
            VX_LOG(sys::Logger::Info) << "the adapter offers its streams at " << text;
            return text;
        }
        if ((status & StatusPending) == 0) {
            VX_LOG(sys::Logger::Info) << "the adapter reports no network address";
            return {};
        }
        clock_.sleep(NetworkAddressRetryMilliseconds);
    }
    VX_LOG(sys::Logger::Warn) << "the adapter's network address stayed pending after "
                              << NetworkAddressAttempts << " queries";
    return {};
}

} // namespace vx::nazo::vx3::transport

/*
 * Declares the channel-backed implementation of the head operations and the factory that hands it
 * out as the interface. An object is bound to one channel and one head for its lifetime, and its
 * requests pass through that channel, while the layout is kept locally.
 */
#pragma once

#include "core/device/protocol/HeadManagementProtocol.h"
#include "core/device/protocol/ManagementProtocolIo.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"

#include <memory>

namespace vx::nazo::vx3::device {

class HeadManagementProtocolImpl : public HeadManagementProtocol, public sys::Logger::Logged {
public:
    // Data bytes per message; with the 4 bytes before them a full piece has a payload of 2004,
    // well within the 16-bit size buildRequest takes.
    static constexpr std::size_t CursorPiece = 2000;

    HeadManagementProtocolImpl(ManagementProtocolIo& channel, std::uint8_t head,
                               const PageLayoutParameters& layout);

    bool setVideoMode(const sys::VideoTiming& timing, std::uint16_t flags, std::uint8_t dmaFormat,
                      std::uint32_t value) override;
    bool setBlanking(std::uint8_t value) override;
    bool setPowerSaving(std::uint8_t level) override;
    bool setCursorPosition(std::uint16_t x, std::uint16_t y, bool visible) override;
    bool setCursorFormat(std::uint8_t a, std::uint8_t b, std::uint8_t c) override;
    bool setCursorData(std::uint16_t offset, const std::vector<std::uint8_t>& data) override;
    FrameFlipState getLatestFrameFlip() override;
    void setLayout(const PageLayoutParameters& layout) override;
    PageLayoutParameters layout() override;

private:
    // The text names the request in the failure log line only.
    std::uint16_t send(const Message& request, const char* what);
    bool simple(std::uint16_t id, std::vector<std::uint8_t> payloadBytes, const char* what);

    // Held by reference and not owned, so the channel must outlive this object.
    ManagementProtocolIo& channel_;
    std::uint8_t head_;
    // Guards layout_ alone; it is not held while a request waits for its reply.
    sys::CriticalSection layoutLock_;
    PageLayoutParameters layout_;
};

std::unique_ptr<HeadManagementProtocol>
createHeadManagementProtocol(ManagementProtocolIo& channel, std::uint8_t head,
                             const PageLayoutParameters& layout);

} // namespace vx::nazo::vx3::device

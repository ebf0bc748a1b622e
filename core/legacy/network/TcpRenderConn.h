#pragma once
// The render channel of a network tablet: each write is one atom of 0xFF and the draw-command
// bytes; a sync is one atom of 0xFE and a sequence number that the tablet echoes once it has
// drawn everything before it. The host runs at most one unanswered mark ahead (unless the
// tablet takes longer than 200 ms to answer). Used by the thread that drives the tablet.

#include "core/legacy/network/TabletChannels.h"
#include "core/platform/net/TcpByteStreamAtomStream.h"
#include "core/sys/logger/Logged.h"

#include <memory>
#include <string>
#include <vector>

namespace vx::nazo {

class TcpRenderConn : public RenderConn, public virtual sys::Logger::Logged {
public:
    static constexpr std::size_t MaxWrite = 65519;
    static constexpr std::uint8_t DataMarker = 0xFF;
    static constexpr std::uint8_t SyncMarker = 0xFE;
    static constexpr std::uint32_t SendTimeoutMs = 5000;
    static constexpr std::uint32_t AnswerTimeoutMs = 200;

    // Throws what the connection throws when it cannot be made.
    TcpRenderConn(const std::string& host, std::uint16_t port);

    // Channels 0, 2 and 3 carry draw commands (all alike on a tablet); another channel throws
    // ErrorCodeException 6, a write longer than MaxWrite 3, an atom not sent 7.
    std::int32_t write(std::int32_t channel, const std::uint8_t* data, std::size_t length) override;
    std::size_t maxWriteSize() const override { return MaxWrite; }
    std::size_t ringSize() const override { return 0; }
    // ErrorCodeException 7 when the mark cannot be sent.
    bool sync(bool wait) override;
    bool isIdle() const override { return true; }

    std::uint32_t unanswered() const { return unanswered_; }

private:
    // The tests' view of its state.
    friend struct TcpRenderConnTestAccess;

    std::unique_ptr<sys::TcpByteStreamAtomStream> stream_;
    std::vector<std::uint8_t> atom_;
    std::uint8_t sequence_ = 0;
    std::uint32_t unanswered_ = 0;
};

} // namespace vx::nazo

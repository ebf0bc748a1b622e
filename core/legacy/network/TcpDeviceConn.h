#pragma once
// The link to one network tablet on its device port. The host introduces itself, learns the
// tablet's descriptor and protocol version, keeps the tablet polled with info requests while it
// is listed, and learns the three ports on which the tablet takes its control, render and event
// channels; the channels always go to the host this link was made for, whatever the tablet says.
// No thread, no lock: made on the tablet connection type's builder thread, then used only by the
// thread that calls the connection type.
//
// Nothing on these connections is authenticated or encrypted; the tablet is whoever answers at
// its address.

#include "core/legacy/network/DeviceConn.h"
#include "core/platform/net/TcpByteStreamAtomStream.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/time/Clock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace vx::nazo {

class TcpDeviceConn : public DeviceConn, public virtual sys::Logger::Logged {
public:
    // An info request unanswered this long fails the link.
    static constexpr std::int64_t AnswerLimitMs = 15000;

    // Connects, says hello and waits for the tablet's descriptor. Throws ErrorCodeException 6
    // while the medium "IPAD" is off (NetworkMedia.h), what the connection throws when it cannot
    // be made, 7 when the tablet does not answer in time, has sent no version other than 0
    // within AnswerLimitMs, its protocol version is refused (the link is closed then), or
    // `abandoned` (when given; it outlives the construction) turned true while it waited.
    TcpDeviceConn(const std::string& host, std::uint16_t port, const sys::Clock& clock,
                  const std::atomic<bool>* abandoned = nullptr);
    TcpDeviceConn(const std::string& host, std::uint16_t port,
                  const std::atomic<bool>* abandoned = nullptr);
    ~TcpDeviceConn() override;

    bool isConnected() const override { return stream_ != nullptr; }
    bool isAvailable() const override { return available_; }
    void getAdapterInfo(LinkAdapterInfo& info) override;
    // Opens the three channels in the order control, render, event; each facade has its own.
    std::unique_ptr<Nazo> createNazo() override;

    const std::string& host() const { return host_; }
    std::uint16_t protocolVersion() const {
        return static_cast<std::uint16_t>(info_.protocolVersion);
    }

    // Keeps the link alive; ErrorCodeException 7 when it is closed, lost or its request
    // unanswered for longer than AnswerLimitMs.
    void poll();

private:
    // The tests' view of its state.
    friend struct TcpDeviceConnTestAccess;

    void handleIncoming();
    void close();
    std::int64_t requestAgeMs() const;

    std::string host_;
    const sys::Clock& clock_;
    std::unique_ptr<sys::TcpByteStreamAtomStream> stream_;
    LinkAdapterInfo info_;
    bool available_ = false;
    std::array<std::uint16_t, 3> ports_{};
    bool requestOutstanding_ = false;
    bool clockRunning_ = false;
    std::int64_t clockStart_ = 0;
    std::int64_t clockAccumulated_ = 0;
};

} // namespace vx::nazo

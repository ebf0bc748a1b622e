#pragma once
// The protocol side of the network output stream: owns the UDP socket, the ring of 100 packets and
// every counter of the sliding window. Callers reach it only through its command queue and the
// few atomic values below; everything else is touched by the stream thread alone.
//
// The protocol carries no authentication: any host that can send to our port during the
// handshake, or forge the device's address, can take the stream over or read it. Scrambling does
// not change that.

#include "core/legacy/network/NtpBackChannel.h"
#include "core/legacy/network/Obfuscators.h"
#include "core/platform/net/UDPBlockStream.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/threads/Fifo.h"
#include "core/sys/threads/Thread.h"
#include "core/sys/threads/WaitableSet.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace vx::nazo {

enum class NtpOutputStreamState : std::int32_t {
    Initialising = 0,
    Connecting = 1,
    ConnectFailed = 2,
    Connected = 3,
    Resyncing = 4,
    Disconnecting = 5,
    Disconnected = 6,
};

const char* ntpStateName(NtpOutputStreamState state);

struct NtpOutputStreamCommand {
    enum Type : std::int32_t { Read = 0, Write = 1, Flush = 2, Stop = 3, SetScrambler = 4 };
    std::int32_t type = Read;
    const void* data = nullptr;
    void* destination = nullptr;
    std::uint64_t length = 0;
    std::uint64_t* result = nullptr;
};

class NtpOutputStreamThread : public sys::Thread {
public:
    static constexpr int RingSize = 100;
    static constexpr std::int64_t ConnectRetryUs = 200000;
    static constexpr std::int64_t ConnectLimitUs = 500000;
    static constexpr std::int64_t RetransmitUs = 100000;
    static constexpr std::int64_t IdleUs = 1800LL * 1000000;
    static constexpr int MaximumRetransmits = 10;

    // Reads "WindowSize" and "Scramble" from "Nazolib\Network" and enters "Connecting".
    NtpOutputStreamThread(std::string host, std::uint16_t port);
    ~NtpOutputStreamThread() override;

    sys::Fifo<NtpOutputStreamCommand, 10>& queue() { return queue_; }
    NtpOutputStreamState state() const { return state_.load(); }
    // Valid once the state is "Disconnected": the failure that ended the thread, or null.
    std::unique_ptr<sys::Exception> takeFailure();
    bool packetsSettled() const {
        return fillCountShared_.load() == 0 && oldestShared_.load() == nextFillShared_.load();
    }
    int maximumWindow() const { return maximumWindow_; }

protected:
    void run() override;

private:
    void loop();
    void waitOnSet();
    bool handleCommand();
    void doWrite(NtpOutputStreamCommand& command);
    void doRead(NtpOutputStreamCommand& command);
    void doFlush();
    void closePacket();
    bool serviceStep(bool repeat);
    int sendStep();
    bool receiveStatus();
    void retransmit();
    void timerHandler();
    void setState(NtpOutputStreamState state);
    void publishCounters();

    std::string host_;
    std::uint16_t port_;
    int maximumWindow_ = 4;
    bool scrambleOn_ = true;

    std::unique_ptr<sys::UDPBlockStream> socket_;
    std::array<sys::Block*, RingSize> ring_{};
    std::array<std::uint32_t, RingSize> lengths_{};
    sys::Block* receive_ = nullptr;
    std::uint32_t blockSize_ = 0;

    std::int32_t oldest_ = 0;
    std::int32_t nextSend_ = 0;
    std::int32_t nextFill_ = 0;
    std::uint32_t fillCount_ = 0;
    int window_ = 1;
    int widest_ = 1;
    int credit_ = 0;
    int retransmits_ = 0;
    std::int64_t now_ = 0;
    std::int64_t deadline_ = 0;
    std::int64_t connectStart_ = 0;
    NtpBackChannel backChannel_;
    const ObfuscatorBase* scrambler_;

    sys::Fifo<NtpOutputStreamCommand, 10> queue_;
    sys::WaitableSet set_;
    std::atomic<NtpOutputStreamState> state_{NtpOutputStreamState::Initialising};
    std::atomic<std::uint32_t> fillCountShared_{0};
    std::atomic<std::int32_t> oldestShared_{0};
    std::atomic<std::int32_t> nextFillShared_{0};
    std::mutex failureLock_;
    std::unique_ptr<sys::Exception> failure_;
};

} // namespace vx::nazo

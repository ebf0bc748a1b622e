#pragma once
// The byte stream that carries a first-generation device's command stream over UDP with
// acknowledgement and retransmission, and hands back what the device returns on its back
// channel. A constructed stream is connected; every operation raises the failure that ended the
// stream thread. One caller at a time.

#include "core/legacy/network/NtpOutputStreamThread.h"
#include "core/platform/net/Stream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace vx::nazo {

class NtpOutputStream : public sys::ByteStream {
public:
    static constexpr std::uint32_t BufferSize = 1471;

    // Throws the thread's failure (ErrorCodeException 8 when the device stays silent).
    NtpOutputStream(const std::string& host, std::uint16_t port);
    ~NtpOutputStream() override;

    void flush() override { flush(true); }
    void flush(bool wait);
    sys::IWaitable& getWaitable() override;
    // Never waits for data: 0 when nothing has come back.
    int read(void* buffer, std::uint32_t size) override;
    // Drops the bytes (and returns their count) while the stream is not connected.
    int write(const void* data, std::uint32_t size) override;
    bool isIdle() const;
    // The scrambler must outlive the stream (the process-wide instances do).
    void setScrambler(const ObfuscatorBase& scrambler);

    NtpOutputStreamState state() const { return thread_->state(); }

private:
    void checkThread();
    void post(const NtpOutputStreamCommand& command);
    void waitForCompletion();
    void postBuffer();

    std::unique_ptr<NtpOutputStreamThread> thread_;
    std::array<std::uint8_t, BufferSize> buffer_{};
    std::uint32_t bufferFill_ = 0;
    std::uint64_t bytesRead_ = 0;
    std::uint64_t bytesWritten_ = 0;
};

} // namespace vx::nazo

#pragma once
// A link to no device: swallows every byte, answers the descriptor request like a device of its
// protocol version and reports a fixed capability set. A device name that is a positive decimal
// number makes every write that takes the total past that many bytes fail, so the failure
// paths of the render pipeline can be exercised. Its owner's thread only.

#include "core/legacy/links/NazoConn.h"

#include <cstdint>
#include <string>

namespace vx::nazo {

// The byte limit of a null device name: its leading decimal number when the name has no "."
// and the number is above 0; 0 (none) otherwise.
std::uint64_t nullByteLimit(const std::string& name);

class NullConn : public NazoConn {
public:
    NullConn(const std::string& name, std::uint32_t protocolVersion);
    ~NullConn() override;

    // Channels 0 and 1 count against the limit; a write past it throws
    // sys::ErrorCodeException 7 and the count starts again.
    std::int32_t write(std::int32_t channel, const std::uint8_t* data, std::size_t length) override;
    std::int32_t read(std::int32_t, std::uint8_t*, std::size_t) override { return 0; }
    std::size_t query(const std::uint8_t* request, std::size_t requestLength, std::uint8_t* reply,
                      std::size_t replyCapacity) override;
    std::vector<std::uint8_t> readEdid() override { return {}; }
    bool readMonitorByte(std::uint8_t& value) override;
    std::vector<NazoConfiguration> configurations() override;
    void selectConfiguration(std::int32_t) override {}
    void readCapabilities(NazoCapabilities& capabilities) override;
    bool sync(bool) override { return true; }
    std::size_t maxPacketSize(std::int32_t channel) override;

    std::uint64_t byteLimit() const { return limit_; }
    std::int32_t channelCount() const { return channels_; }

private:
    std::uint32_t protocolVersion_;
    std::uint64_t limit_;
    std::uint64_t written_ = 0;
    std::int32_t channels_ = 1;
};

} // namespace vx::nazo

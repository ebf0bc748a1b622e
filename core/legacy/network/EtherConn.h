#pragma once
// The link to a first-generation display device on Ethernet: small request datagrams on the
// device's control port (descriptor, EDID, stop) and the draw-command stream through the network
// output stream on its stream port. Used by its owner's thread.
//
// Neither port is authenticated: the device is trusted to be the host the name gives.

#include "core/legacy/links/NazoConn.h"
#include "core/legacy/network/NtpOutputStream.h"
#include "core/platform/net/UDPBlockStream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::nazo {

struct EtherAddress {
    static constexpr std::uint16_t DefaultControlPort = 45055;
    static constexpr std::uint16_t DefaultStreamPort = 44800;
    std::string host;
    std::uint32_t controlPort = DefaultControlPort;
    std::uint32_t streamPort = DefaultStreamPort;
};

// host, host$controlPort or host$controlPort$streamPort; a port is the leading decimal number
// of its text (0 when there is none); a "$" at the very end keeps that port's default.
EtherAddress parseAddress(const std::string& name);

class EtherConn : public NazoConn {
public:
    static constexpr std::size_t MaximumPacket = 1471;

    // option nonzero: the device is told to stop once the control stream is attached. Throws
    // ErrorCodeException 6 while the medium "IP" is off (NetworkMedia.h), 8 when the device does
    // not answer with its 30-byte descriptor.
    EtherConn(const std::string& name, std::uint8_t option, std::uint32_t protocolVersion);
    ~EtherConn() override;

    std::int32_t write(std::int32_t channel, const std::uint8_t* data, std::size_t length) override;
    std::int32_t read(std::int32_t channel, std::uint8_t* buffer, std::size_t length) override;
    std::size_t query(const std::uint8_t* request, std::size_t requestLength, std::uint8_t* reply,
                      std::size_t replyCapacity) override;
    std::vector<std::uint8_t> readEdid() override;
    bool readMonitorByte(std::uint8_t& value) override;
    std::vector<NazoConfiguration> configurations() override;
    void selectConfiguration(std::int32_t index) override;
    void readCapabilities(NazoCapabilities& capabilities) override;
    bool sync(bool endOfBatch) override;
    bool isIdle() override;
    std::size_t maxPacketSize(std::int32_t channel) override;

    std::uint32_t protocolVersion() const { return protocolVersion_; }
    // Method 0 the generated scrambler, 1 the Mavet scrambler; another is logged and ignored.
    void chooseScrambler(std::uint32_t method);

private:
    // The tests' view of its state.
    friend struct EtherConnTestAccess;

    // With descriptorExpected, a datagram shaped as an EDID reply is a late one and skipped.
    std::size_t exchange(sys::Block& block, std::uint32_t sendLength, std::size_t replyCapacity,
                         bool descriptorExpected);
    std::size_t readEdidBytes(const std::uint8_t* request, std::size_t requestLength,
                              std::uint8_t* reply, std::size_t replyCapacity);
    void dropLateReplies(sys::Block& block);
    void stopDevice();

    EtherAddress address_;
    std::unique_ptr<sys::UDPBlockStream> controlStream_;
    std::unique_ptr<NtpOutputStream> dataStream_;
    std::uint32_t protocolVersion_ = 0;
    const ObfuscatorBase* scrambler_ = &nullObfuscator();
};

} // namespace vx::nazo

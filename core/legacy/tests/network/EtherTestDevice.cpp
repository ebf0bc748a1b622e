/*
 * Plays the device end of a UDP control exchange. Each datagram reaches answer on the peer's
 * thread, which tells requests apart by length and first byte, fills the reused reply block and
 * sends it to the asker; other datagrams get no reply. Options and EDID bytes stay fixed after
 * construction, so only the stop counter is atomic.
 */
#include "core/legacy/tests/network/EtherTestDevice.h"

#include "core/legacy/device/TimingCodes.h"

#include <cstring>

namespace vx::nazo::test {

namespace {

// 37 is odd, so all 128 bytes differ and a wrong offset shows: byte 0 is 11, byte 1 is 48, byte 7
// is 270 cut to 14.
std::array<std::uint8_t, 128> patternEdid() {
    std::array<std::uint8_t, 128> edid{};
    for (std::size_t i = 0; i < edid.size(); ++i)
        edid[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return edid;
}

} // namespace

EtherTestDevice::EtherTestDevice(const Options& options)
    : options_(options), edid_(patternEdid()),
      peer_(21500, 6007, "the test device",
            [this](sys::UDPBlockStream& stream, const sys::Block& in, int length,
                   const sys::NetAddress& from,
                   sys::Block& out) { answer(stream, in, length, from, out); }) {}

EtherTestDevice::~EtherTestDevice() = default;

void EtherTestDevice::answer(sys::UDPBlockStream& stream, const sys::Block& in, int length,
                             const sys::NetAddress& from, sys::Block& out) {
    const std::uint8_t* request = in.bytes.data();
    // The block still holds the previous reply, whose refusal flag would otherwise linger.
    std::memset(out.bytes.data(), 0, 64);
    std::uint8_t* reply = out.bytes.data();
    if (length == 0) {
        encodeDescriptorHead(emulatedMode(), reply);
        setDescriptorVersion(reply, options_.version);
        reply[20] = 0x34;
        reply[21] = 0x12;
        stream.sendTo(out, static_cast<std::uint32_t>(options_.descriptorLength), from);
    } else if (length == 1 && request[0] == 0x02) {
        ++stops_;
        if (options_.refuseStop)
            reply[25] = 1;
        stream.sendTo(out, 30, from);
    } else if (length == 6 && request[0] == 0x06) {
        const std::uint8_t tag = request[1];
        if (options_.staleEdidReplies) {
            // Tag 0 wraps to 255, so the stale tag differs from the requested one.
            reply[36] = static_cast<std::uint8_t>(tag - 1);
            reply[38] = 0xEE;
            stream.sendTo(out, 39, from);
        }
        reply[36] = tag;
        reply[37] = options_.refuseEdid ? 1 : 0;
        reply[38] = edid_[request[4] % 128];
        stream.sendTo(out, 39, from);
    }
}

} // namespace vx::nazo::test

#include "core/legacy/tests/network/EtherTestDevice.h"

#include "core/legacy/device/TimingCodes.h"
#include "core/legacy/tests/network/FreeUdpPort.h"
#include "core/platform/net/NetAddress.h"
#include "core/sys/errors/Exceptions.h"

#include <cstring>

namespace vx::nazo::test {

EtherTestDevice::EtherTestDevice(const Options& options) : options_(options) {
    for (std::size_t i = 0; i < edid_.size(); ++i)
        edid_[i] = static_cast<std::uint8_t>(i * 37 + 11);
    UdpOnFreePort opened = openUdpOnFreePort(21500, 6007, "the test device");
    stream_ = std::move(opened.stream);
    port_ = opened.port;
    stream_->setTimeout(20);
    thread_ = std::thread([this] { serve(); });
}

EtherTestDevice::~EtherTestDevice() {
    stop_ = true;
    thread_.join();
}

void EtherTestDevice::serve() {
    sys::Block* in = stream_->allocateBlock();
    sys::Block* out = stream_->allocateBlock();
    while (!stop_) {
        int length = -1;
        sys::NetAddress* sender = nullptr;
        try {
            stream_->receiveFrom(*in, length, sender);
        } catch (const sys::Exception&) {
            length = -1;
        }
        std::unique_ptr<sys::NetAddress> from(sender);
        if (length < 0 || !from)
            continue;
        const std::uint8_t* request = in->bytes.data();
        std::memset(out->bytes.data(), 0, 64);
        std::uint8_t* reply = out->bytes.data();
        if (length == 0) {
            encodeDescriptorHead(emulatedMode(), reply);
            setDescriptorVersion(reply, options_.version);
            reply[20] = 0x34;
            reply[21] = 0x12;
            stream_->sendTo(*out, static_cast<std::uint32_t>(options_.descriptorLength), *from);
        } else if (length == 1 && request[0] == 0x02) {
            ++stops_;
            if (options_.refuseStop)
                reply[25] = 1;
            stream_->sendTo(*out, 30, *from);
        } else if (length == 6 && request[0] == 0x06) {
            const std::uint8_t tag = request[1];
            if (options_.staleEdidReplies) {
                reply[36] = static_cast<std::uint8_t>(tag - 1);
                reply[38] = 0xEE;
                stream_->sendTo(*out, 39, *from);
            }
            reply[36] = tag;
            reply[37] = options_.refuseEdid ? 1 : 0;
            reply[38] = edid_[request[4] % 128];
            stream_->sendTo(*out, 39, *from);
        }
    }
    stream_->freeBlock(in);
    stream_->freeBlock(out);
}

} // namespace vx::nazo::test

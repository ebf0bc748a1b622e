/*
 * Stands in for a device: it swallows written bytes and answers queries and capability requests
 * from emulated data chosen by protocol version. The link's name may hold a byte limit, which
 * makes writes fail periodically.
 */
#include "core/legacy/links/NullConn.h"

#include "core/legacy/device/NazoCapabilities.h"
#include "core/legacy/device/NazoConfiguration.h"
#include "core/legacy/device/TimingCodes.h"
#include "core/legacy/links/DeviceLessLinks.h"
#include "core/sys/errors/Exceptions.h"

#include <cstdlib>

namespace vx::nazo {

// A name with a dot, such as "10.5", means no limit, as do zero, negative and non-numeric names.
// Otherwise the leading digits count: "4096" gives 4096.
std::uint64_t nullByteLimit(const std::string& name) {
    if (name.empty() || name.find('.') != std::string::npos)
        return 0;
    const long long value = std::strtoll(name.c_str(), nullptr, 10);
    return value > 0 ? static_cast<std::uint64_t>(value) : 0;
}

NullConn::NullConn(const std::string& name, std::uint32_t protocolVersion)
    : Logged("NullConn"), protocolVersion_(protocolVersion), limit_(nullByteLimit(name)) {
    if (limit_ != 0)
        VX_LOG(sys::Logger::Error) << "null link fails after every " << limit_ << " bytes";
}

NullConn::~NullConn() {
    if (limit_ != 0)
        VX_LOG(sys::Logger::Error) << "null link with a limit of " << limit_ << " bytes ends";
}

std::int32_t NullConn::write(std::int32_t channel, const std::uint8_t*, std::size_t length) {
    // Higher channels are logged and do not count towards the limit.
    if (channel > 1) {
        VX_LOG(sys::Logger::Error) << "write of " << length << " bytes on channel " << channel;
        return static_cast<std::int32_t>(length);
    }
    if (limit_ != 0) {
        written_ += length;
        // Reaching the limit exactly still passes. With a limit of 1000, two writes of 600 make
        // 1200, so the second throws; the reset lets the next 1000 bytes through.
        if (written_ > limit_) {
            VX_LOG(sys::Logger::Error) << written_ << " bytes pass the limit of " << limit_;
            written_ = 0;
            throw sys::ErrorCodeException(7);
        }
    }
    return static_cast<std::int32_t>(length);
}

std::size_t NullConn::query(const std::uint8_t* request, std::size_t requestLength,
                            std::uint8_t* reply, std::size_t replyCapacity) {
    return answerEmulatedQuery(static_cast<std::uint16_t>(protocolVersion_), request, requestLength,
                               reply, replyCapacity);
}

bool NullConn::readMonitorByte(std::uint8_t& value) {
    value = 0;
    return false;
}

std::vector<NazoConfiguration> NullConn::configurations() {
    return {};
}

void NullConn::readCapabilities(NazoCapabilities& capabilities) {
    deviceLessCapabilities(protocolVersion_, capabilities);
    channels_ = capabilities.protoEngineChannels;
}

std::size_t NullConn::maxPacketSize(std::int32_t) {
    // Only the low byte of the version decides: 0x201 gives 512, 0x200 gives 1471.
    return (protocolVersion_ & 0xFF) != 0 ? 512 : 1471;
}

} // namespace vx::nazo

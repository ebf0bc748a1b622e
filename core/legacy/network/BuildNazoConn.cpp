/*
 * Forwards a tablet link's calls to one of two owned channels: writes go to the render channel,
 * queries and capabilities to the control channel. Both EDID reads are built on query, so how they
 * fail is decided by the control channel.
 */
#include "core/legacy/network/BuildNazoConn.h"

#include "core/legacy/device/NazoConfiguration.h"

#include <array>

namespace vx::nazo {

BuildNazoConn::BuildNazoConn(std::unique_ptr<ControlConn> control,
                             std::unique_ptr<RenderConn> render)
    : Logged("BuildNazoConn"), control_(std::move(control)), render_(std::move(render)) {}

BuildNazoConn::~BuildNazoConn() {
    // The render channel goes first, while the control channel still exists.
    render_.reset();
    control_.reset();
}

std::int32_t BuildNazoConn::write(std::int32_t channel, const std::uint8_t* data,
                                  std::size_t length) {
    return render_->write(channel, data, length);
}

std::size_t BuildNazoConn::query(const std::uint8_t* request, std::size_t requestLength,
                                 std::uint8_t* reply, std::size_t replyCapacity) {
    return control_->transact(request, requestLength, reply, replyCapacity);
}

std::vector<std::uint8_t> BuildNazoConn::readEdid() {
    const std::array<std::uint8_t, 3> request{0x02, 0x00, 0x80};
    std::vector<std::uint8_t> edid(128);
    // A query that returns 0 leaves an empty vector here, not 128 zero bytes.
    edid.resize(query(request.data(), request.size(), edid.data(), edid.size()));
    return edid;
}

bool BuildNazoConn::readMonitorByte(std::uint8_t& value) {
    // One byte at offset 0x7F (127), the last of the 128-byte block.
    const std::array<std::uint8_t, 3> request{0x02, 0x7F, 0x01};
    return query(request.data(), request.size(), &value, 1) > 0;
}

std::vector<NazoConfiguration> BuildNazoConn::configurations() {
    return {};
}

void BuildNazoConn::readCapabilities(NazoCapabilities& capabilities) {
    control_->capabilities(capabilities);
}

} // namespace vx::nazo

/*
 * Holds the tables that turn a stream id into a USB endpoint address, and the Korren alignment
 * rule. Both strategies share one input lookup and differ in their output tables. An id outside a
 * table throws instead of falling back to some endpoint, so a wrong id cannot reach another
 * stream's pipe.
 */
#include "core/transport/StreamPolicies.h"

namespace vx::nazo::vx3::transport {

namespace stream_policies {
constexpr std::uint8_t ManagementOut = 0x02;
// Bit 7 of a USB endpoint address marks the input direction, so this is endpoint 4, IN.
constexpr std::uint8_t ManagementIn = 0x84;
constexpr std::uint8_t KorrenLowHeads = 0x08;
constexpr std::uint8_t KorrenHighHeads = 0x0B;

bool isPictureStream(std::uint8_t streamId) {
    return streamId == 0 || streamId == 1 || (streamId >= 8 && streamId <= 13);
}

std::uint8_t inEndpointOf(std::uint8_t streamId) {
    if (streamId != 5)
        throw WrongStreamIdException(streamId);
    return ManagementIn;
}
} // namespace stream_policies

std::uint8_t DefaultEndpointStrategy::inEndpoint(std::uint8_t streamId) const {
    return stream_policies::inEndpointOf(streamId);
}

std::uint8_t DefaultEndpointStrategy::outEndpoint(std::uint8_t streamId) const {
    // Picture streams 0 and 1 share the management endpoint here; 8 to 13 are refused.
    switch (streamId) {
    case 0:
    case 1:
    case 4:
    case 5:
        return stream_policies::ManagementOut;
    default:
        throw WrongStreamIdException(streamId);
    }
}

std::uint8_t KorrenEndpointStrategy::inEndpoint(std::uint8_t streamId) const {
    return stream_policies::inEndpointOf(streamId);
}

std::uint8_t KorrenEndpointStrategy::outEndpoint(std::uint8_t streamId) const {
    // Picture streams are split over two endpoints, apart from management: stream 9 goes to 0x08,
    // stream 10 to 0x0B.
    switch (streamId) {
    case 0:
    case 8:
    case 9:
        return stream_policies::KorrenLowHeads;
    case 1:
    case 10:
    case 11:
    case 12:
    case 13:
        return stream_policies::KorrenHighHeads;
    case 4:
    case 5:
        return stream_policies::ManagementOut;
    default:
        throw WrongStreamIdException(streamId);
    }
}

std::int32_t KorrenStreamAlignmentPolicy::alignment(std::uint8_t streamId) const {
    // An unknown id is not refused here, unlike in the endpoint tables; it gets 4.
    return stream_policies::isPictureStream(streamId) ? 8 : 4;
}

} // namespace vx::nazo::vx3::transport

/*
 * Connects device names to the recording links. createConn makes a new link, which the caller then
 * owns, while deviceControl looks up a live link by name and passes the request to its query
 * method. The connection types keep no list of links themselves; the lookup goes through the find
 * functions of the link classes.
 */
#include "core/legacy/links/FileConnectionTypes.h"

#include "core/legacy/device/TimingCodes.h"
#include "core/legacy/links/CaptureFileConn.h"
#include "core/legacy/links/FileConn.h"
#include "core/sys/errors/Exceptions.h"

namespace vx::nazo {

std::unique_ptr<NazoConn> CaptureFileConnectionType::createConn(const std::string& name,
                                                                std::uint32_t protocolVersion,
                                                                std::uint8_t) {
    return std::make_unique<CaptureFileConn>(name, protocolVersion);
}

std::size_t CaptureFileConnectionType::deviceControl(const std::string& name,
                                                     const std::uint8_t* request,
                                                     std::size_t requestLength, std::uint8_t* reply,
                                                     std::size_t replyCapacity,
                                                     std::uint32_t* deviceCode) {
    // Cleared before the lookup, so the caller finds 0 there even when the call ends in the
    // exception.
    if (deviceCode != nullptr)
        *deviceCode = 0;
    CaptureFileConn* link = CaptureFileConn::find(name);
    if (link == nullptr)
        throw sys::ErrorCodeException(7);
    return link->query(request, requestLength, reply, replyCapacity);
}

std::unique_ptr<NazoConn> FileConnectionType::createConn(const std::string& name,
                                                         std::uint32_t protocolVersion,
                                                         std::uint8_t) {
    return std::make_unique<FileConn>(name, text_, protocolVersion);
}

// A live link answers with its own protocol version, and its result is returned even when it is 0.
// Without one, the request is answered as for version 0x200, and there a result of 0 becomes the
// exception.
std::size_t FileConnectionType::deviceControl(const std::string& name, const std::uint8_t* request,
                                              std::size_t requestLength, std::uint8_t* reply,
                                              std::size_t replyCapacity,
                                              std::uint32_t* deviceCode) {
    if (deviceCode != nullptr)
        *deviceCode = 0;
    if (FileConn* link = FileConn::find(name))
        return link->query(request, requestLength, reply, replyCapacity);
    const std::size_t answered =
        answerEmulatedQuery(0x200, request, requestLength, reply, replyCapacity);
    if (answered == 0)
        throw sys::ErrorCodeException(7);
    return answered;
}

} // namespace vx::nazo

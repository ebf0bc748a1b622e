#include "core/legacy/links/NullConnectionTypes.h"

#include "core/legacy/links/NullConn.h"
#include "core/legacy/links/PipeConn.h"

namespace vx::nazo {

std::unique_ptr<NazoConn> NullLinkConnectionType::createConn(const std::string& name,
                                                             std::uint32_t protocolVersion,
                                                             std::uint8_t) {
    return std::make_unique<NullConn>(name, protocolVersion);
}

std::size_t NullLinkConnectionType::deviceControl(const std::string& name,
                                                  const std::uint8_t* request,
                                                  std::size_t requestLength, std::uint8_t* reply,
                                                  std::size_t replyCapacity,
                                                  std::uint32_t* deviceCode) {
    if (deviceCode != nullptr)
        *deviceCode = 0;
    NullConn link(name, controlVersion());
    return link.query(request, requestLength, reply, replyCapacity);
}

std::unique_ptr<NazoConn> PipeConnectionType::createConn(const std::string& name,
                                                         std::uint32_t protocolVersion,
                                                         std::uint8_t) {
    return std::make_unique<PipeConn>(name, protocolVersion);
}

std::size_t PipeConnectionType::deviceControl(const std::string& name, const std::uint8_t* request,
                                              std::size_t requestLength, std::uint8_t* reply,
                                              std::size_t replyCapacity,
                                              std::uint32_t* deviceCode) {
    if (deviceCode != nullptr)
        *deviceCode = 0;
    PipeConn link(name, controlVersion());
    return link.query(request, requestLength, reply, replyCapacity);
}

} // namespace vx::nazo

#pragma once
// The connection types of the recording links: "CAPTURE" (CaptureFileConn) and "FILE"/"FILEX"
// (FileConn, raw or text). They list nothing and always report their device present; a live
// link of the device name answers deviceControl.

#include "core/legacy/links/LinkConnectionType.h"

namespace vx::nazo {

class CaptureFileConnectionType : public LinkConnectionTypeCommon {
public:
    std::unique_ptr<NazoConn> createConn(const std::string& name, std::uint32_t protocolVersion,
                                         std::uint8_t option) override;
    void listDevices(std::vector<LinkAdapterInfo>& list) override { list.clear(); }
    bool isPresent(const std::string&) override { return true; }
    // sys::ErrorCodeException 7 when no live link has the name.
    std::size_t deviceControl(const std::string& name, const std::uint8_t* request,
                              std::size_t requestLength, std::uint8_t* reply,
                              std::size_t replyCapacity, std::uint32_t* deviceCode) override;
};

class FileConnectionType : public LinkConnectionTypeCommon {
public:
    explicit FileConnectionType(bool text) : text_(text) {}
    std::unique_ptr<NazoConn> createConn(const std::string& name, std::uint32_t protocolVersion,
                                         std::uint8_t option) override;
    void listDevices(std::vector<LinkAdapterInfo>& list) override { list.clear(); }
    bool isPresent(const std::string&) override { return true; }
    // Without a live link, the emulated descriptor for request 0 and sys::ErrorCodeException 7
    // for anything else.
    std::size_t deviceControl(const std::string& name, const std::uint8_t* request,
                              std::size_t requestLength, std::uint8_t* reply,
                              std::size_t replyCapacity, std::uint32_t* deviceCode) override;

private:
    bool text_;
};

} // namespace vx::nazo

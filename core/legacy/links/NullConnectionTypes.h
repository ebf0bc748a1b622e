#pragma once
// The connection types of the links without a device that the stack can always run on: "NULL"
// (NullConn), "NULLVX3", "NULLUSB" and "VX3IP" (the same at protocol version 0x3000), "PIPE"
// (PipeConn) and "PIPEVX3". They list nothing and always report their device present.

#include "core/legacy/links/LinkConnectionType.h"

namespace vx::nazo {

class NullLinkConnectionType : public LinkConnectionTypeCommon {
public:
    std::unique_ptr<NazoConn> createConn(const std::string& name, std::uint32_t protocolVersion,
                                         std::uint8_t option) override;
    void listDevices(std::vector<LinkAdapterInfo>& list) override { list.clear(); }
    bool isPresent(const std::string&) override { return true; }
    // A temporary link at the type's own version answers.
    std::size_t deviceControl(const std::string& name, const std::uint8_t* request,
                              std::size_t requestLength, std::uint8_t* reply,
                              std::size_t replyCapacity, std::uint32_t* deviceCode) override;

protected:
    virtual std::uint32_t controlVersion() const { return 0x200; }
};

class NullVX3LinkConnectionType : public NullLinkConnectionType {
protected:
    std::uint32_t controlVersion() const override { return 0x3000; }
};

class PipeConnectionType : public LinkConnectionTypeCommon {
public:
    std::unique_ptr<NazoConn> createConn(const std::string& name, std::uint32_t protocolVersion,
                                         std::uint8_t option) override;
    void listDevices(std::vector<LinkAdapterInfo>& list) override { list.clear(); }
    bool isPresent(const std::string&) override { return true; }
    // Answered by a temporary link, which never opens its pipe.
    std::size_t deviceControl(const std::string& name, const std::uint8_t* request,
                              std::size_t requestLength, std::uint8_t* reply,
                              std::size_t replyCapacity, std::uint32_t* deviceCode) override;

protected:
    virtual std::uint32_t controlVersion() const { return 0x200; }
};

class PipeVX3ConnectionType : public PipeConnectionType {
protected:
    std::uint32_t controlVersion() const override { return 0x3000; }
};

} // namespace vx::nazo

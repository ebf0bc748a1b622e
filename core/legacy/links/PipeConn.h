#pragma once
// A link to no device that serves its draw-command stream on a named pipe: the first write
// opens the pipe and waits up to a second for a client of the process's own user; without one,
// or once a send fails, the link stops serving for good and keeps accepting writes. Its
// owner's thread only.

#include "core/legacy/links/NazoConn.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::sys {
class IpcPipeServer;
}

namespace vx::nazo {

class PipeConn : public NazoConn {
public:
    static constexpr std::size_t chunkSize = 65536;

    PipeConn(const std::string& name, std::uint32_t protocolVersion);
    ~PipeConn() override;

    // Sends in packets of at most chunkSize bytes; always answers length.
    std::int32_t write(std::int32_t channel, const std::uint8_t* data, std::size_t length) override;
    std::int32_t read(std::int32_t, std::uint8_t*, std::size_t) override { return 0; }
    std::size_t query(const std::uint8_t* request, std::size_t requestLength, std::uint8_t* reply,
                      std::size_t replyCapacity) override;
    std::vector<std::uint8_t> readEdid() override { return {}; }
    bool readMonitorByte(std::uint8_t& value) override;
    std::vector<NazoConfiguration> configurations() override;
    void selectConfiguration(std::int32_t) override {}
    void readCapabilities(NazoCapabilities& capabilities) override;
    bool sync(bool) override { return true; }

    bool enabled() const { return enabled_; }

private:
    void open();

    std::uint32_t protocolVersion_;
    std::string pipeName_;
    std::unique_ptr<sys::IpcPipeServer> server_;
    // Off while the medium is not enabled, and for good after a failure.
    bool enabled_;
};

} // namespace vx::nazo

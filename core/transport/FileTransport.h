#pragma once
// A device run without an adapter: a complete direct USB transport whose device is a loopback
// that belongs to this transport. Every bulk OUT transfer is cut back into packets and written
// to a capture file; nothing ever arrives, so input streams never receive a packet. The
// transport never raises a TransportErrorEvent.

#include "core/platform/usb/simulators/LoopbackDevice.h"
#include "core/transport/DirectUsbTransport.h"
#include "core/transport/FileOutput.h"
#include "core/transport/TransferCutter.h"

#include <memory>
#include <string>
#include <vector>

namespace vx::nazo::vx3::transport {

class FileTransport : public Transport, public sys::usb::LoopbackDevice {
public:
    explicit FileTransport(std::unique_ptr<FileOutput> output);
    ~FileTransport() override;

    std::unique_ptr<OutStream> createOutStream(std::uint8_t streamId) override;
    std::unique_ptr<InStream> createInStream(std::uint8_t streamId) override;
    device::ConnectionController* connectionController() override;
    TransportKind kind() override { return TransportKind::Direct; }

    // Called by the loopback handle on the threads that submit transfers; takes everything.
    std::int32_t write(std::uint8_t endpoint, const void* data, std::uint32_t length) override;
    std::int32_t read(std::uint8_t, void*, std::uint32_t) override { return 0; }
    std::int32_t controlTransfer(std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t, void*,
                                 std::uint16_t, std::uint32_t) override {
        return 0;
    }
    sys::IWaitable* getWaitable() override { return nullptr; }

private:
    std::unique_ptr<FileOutput> output_;
    TransferCutter cutter_;
    std::shared_ptr<UsbConnectionController> controller_;
    std::shared_ptr<DefaultAsyncWriterFactory> writerFactory_;
    std::unique_ptr<DirectUsbTransport> transport_;
};

// The capture transport of a connection name "FILE" + separator + path, with the options ",S"
// (text dump, else the raw dump), ",D+" and ",D-" (every payload byte in the text dump). The
// path must be a plain file name: the file is made in the folder (the debug directory when
// empty); any other path is refused with an error line and the dump is dropped, so that a
// connection name cannot choose where the core writes.
std::unique_ptr<FileTransport> createFileTransport(const std::string& connectionName,
                                                   const std::string& folder = {});

} // namespace vx::nazo::vx3::transport

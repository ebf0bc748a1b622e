/*
 * Wraps a complete direct USB transport around a loopback handle that leads back into the same
 * object. Streams come from the inner transport, bulk data they send returns through write(), and
 * the cutter passes it on to the capture output as packets. A separate factory function chooses
 * that output from the connection name. The parts hold on to one another by raw pointer or
 * reference, so the order of construction and destruction matters.
 */
#include "core/transport/FileTransport.h"

#include "core/platform/usb/async/AsyncTransferWatcher.h"
#include "core/platform/usb/simulators/LoopbackHandle.h"
#include "core/sys/errors/DebugDirectory.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/time/StopWatchClock.h"
#include "core/transport/NazoOutput.h"
#include "core/transport/StreamOutput.h"
#include "os/Paths.h"

#include <fstream>

namespace vx::nazo::vx3::transport {

namespace file_transport {
bool isPlainFileName(const std::string& name) {
    // Names that would leave the folder or name no file: "run.txt" passes, while "..", "a/run.txt"
    // and "C:run.txt" do not.
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // refused as control characters.
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return true;
}

class NameLog : public sys::Logger::Logged {
public:
    // Identity is a virtual base, so the most derived class has to initialise it.
    NameLog() : Identity("FileTransport", {}, nullptr), Logged("FileTransport") {}
};
} // namespace file_transport

// output_ must be initialised before cutter_, which is built on *output_. An empty output is
// replaced by the base class, so the cutter has a valid target even when nothing is recorded.
FileTransport::FileTransport(std::unique_ptr<FileOutput> output)
    : output_(output ? std::move(output) : std::make_unique<FileOutput>()), cutter_(*output_) {
    auto handle = std::make_shared<sys::usb::LoopbackHandle>(*this);
    // Never used to sleep: a loopback device offers no network path.
    static const sys::StopWatchClock clock;
    controller_ = std::make_shared<UsbConnectionController>(
        handle, std::make_unique<DefaultResetableEndpoints>(), clock);
    // The factory gets only the bare handle pointer; the shared pointer given to the controller is
    // what has to keep the handle alive.
    writerFactory_ = std::make_shared<DefaultAsyncWriterFactory>(
        handle.get(), sys::usb::createDefaultAsyncTransferWatcherFactory(), 0);
    transport_ = std::make_unique<DirectUsbTransport>(
        controller_, writerFactory_, std::make_unique<DefaultStreamAlignmentPolicy>(),
        std::make_unique<DefaultEndpointStrategy>(), std::make_unique<DefaultSessionIdPolicy>());
}

FileTransport::~FileTransport() {
    // Users go before what they use: the transport, then the writer factory with its bare handle
    // pointer, then the controller. The cutter and the output still exist if a last transfer
    // arrives meanwhile.
    transport_.reset();
    writerFactory_.reset();
    controller_.reset();
}

std::unique_ptr<OutStream> FileTransport::createOutStream(std::uint8_t streamId) {
    return transport_->createOutStream(streamId);
}

std::unique_ptr<InStream> FileTransport::createInStream(std::uint8_t streamId) {
    return transport_->createInStream(streamId);
}

device::ConnectionController* FileTransport::connectionController() {
    return transport_->connectionController();
}

std::int32_t FileTransport::write(std::uint8_t, const void* data, std::uint32_t length) {
    // The endpoint is ignored, so the transfers of all endpoints pass through one cutter.
    cutter_.write(static_cast<const std::uint8_t*>(data), length);
    return static_cast<std::int32_t>(length);
}

std::unique_ptr<FileTransport> createFileTransport(const std::string& connectionName,
                                                   const std::string& folder) {
    // Skips "FILE" and the separator, five characters, and ends the path at the first comma:
    // "FILE:run.txt,S,D+" gives "run.txt". A shorter name leaves an empty path, which is refused
    // below.
    std::string path = connectionName.size() > 5 ? connectionName.substr(5) : std::string();
    if (const auto comma = path.find(','); comma != std::string::npos)
        path.resize(comma);
    const bool text = connectionName.find(",S") != std::string::npos;
    // ",D-" wins over ",D+" wherever the two stand; the result matters only for the text dump.
    const bool dumpAll = connectionName.find(",D+") != std::string::npos &&
                         connectionName.find(",D-") == std::string::npos;

    const std::string directory = folder.empty() ? sys::debugDirectory(false) : folder;
    std::unique_ptr<FileOutput> output;
    if (!file_transport::isPlainFileName(path) || directory.empty()) {
        VX_LOG_AT(file_transport::NameLog(), sys::Logger::Error)
            << "the capture file \"" << path
            << "\" is refused: only a file name inside the debug directory is accepted";
    } else {
        auto file = std::make_unique<std::ofstream>(os::joinPath(directory, path),
                                                    std::ios::out | std::ios::trunc);
        if (text)
            output = std::make_unique<StreamOutput>(std::move(file), dumpAll);
        else
            output = std::make_unique<NazoOutput>(std::move(file));
    }
    return std::make_unique<FileTransport>(std::move(output));
}

} // namespace vx::nazo::vx3::transport

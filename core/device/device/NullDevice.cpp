/*
 * Builds a complete transport and encoder chain that ends in the measuringDevice_ member instead
 * of an adapter. The constructor stacks the layers from the bottom up: connection controller,
 * writer factory, transport, one output stream, then the head and the buffering sink, both built
 * on that stream's writer. createHeadEncoderSetup() later puts an encoder chain on the same sink,
 * choosing its kind by the flag the constructor read from the name.
 */
#include "core/device/device/NullDevice.h"

#include "core/device/device/encoding/HeadEncoderAssembly.h"
#include "core/encoder/quality/QualityPolicies.h"
#include "core/platform/usb/async/AsyncTransferWatcher.h"
#include "core/platform/usb/simulators/LoopbackHandle.h"
#include "core/sys/assert/Assert.h"
#include "core/transport/DirectUsbTransport.h"
#include "core/transport/OutStreamWriter.h"

namespace vx::nazo::vx3::device {

std::shared_ptr<transport::UsbConnectionController>
makeUsbConnectionController(sys::usb::LoopbackDevice& device,
                            std::unique_ptr<transport::ResetableEndpoints> endpoints,
                            const sys::Clock& clock) {
    auto handle = std::make_shared<sys::usb::LoopbackHandle>(device);
    return std::make_shared<transport::UsbConnectionController>(std::move(handle),
                                                                std::move(endpoints), clock);
}

// The mark may stand anywhere in the name: "a#ff1" selects the Tindle pipeline, "a#f1" does not.
NullDevice::NullDevice(const std::string& name)
    : tindlePipeline_(name.find("#ff") != std::string::npos) {
    controller_ = makeUsbConnectionController(
        measuringDevice_, std::make_unique<transport::DefaultResetableEndpoints>(), clock_);
    // The factory gets a bare pointer to the controller's handle. controller_ is declared before
    // writerFactory_, so of the two members it is the later to go.
    writerFactory_ = std::make_shared<transport::DefaultAsyncWriterFactory>(
        controller_->usbHandle().get(), sys::usb::createNoOpAsyncTransferWatcherFactory(), 0);
    transport_ = std::make_unique<transport::DirectUsbTransport>(
        controller_, writerFactory_, std::make_unique<transport::DefaultStreamAlignmentPolicy>(),
        std::make_unique<transport::DefaultEndpointStrategy>(),
        std::make_unique<transport::DefaultSessionIdPolicy>());
    writer_ = transport::makeOutStreamWriter(transport_->createOutStream(0));
    head_ = std::make_unique<NullHead>(*writer_);
    sink_ = std::make_unique<transport::BufferSinkWriter>(writer_.get());
    // Built for either pipeline, though only the Tindle branch of createHeadEncoderSetup() uses
    // it. 0x300000 bytes are 3 MiB.
    addresses_ = encoder::createIfbAddressCalculator(FrameStoreBytes);
}

// In reverse order of construction: the sink flushes into the writer, the writer into the
// transport.
NullDevice::~NullDevice() {
    addresses_.reset();
    sink_.reset();
    head_.reset();
    writer_.reset();
    transport_.reset();
}

Head& NullDevice::head(std::uint8_t index) {
    if (index != 0)
        VX_ASSERT_FAILED("head index 0 of the null device");
    return *head_;
}

std::unique_ptr<HeadEncoderSetup>
NullDevice::createHeadEncoderSetup(std::uint8_t index,
                                   const sys::option::MultiOption* encoderGroup) {
    if (index != 0)
        VX_ASSERT_FAILED("head index 0 of the null device");
    constexpr std::uint8_t TindleUnits = 8;
    constexpr std::uint8_t PexaUnits = 4;
    // This branch leaves encoderGroup unused and keeps the quality policy that the Tindle setup
    // came with.
    if (tindlePipeline_)
        return std::make_unique<HeadEncoderSetup>(
            createTindleHeadEncoderSetup(*sink_, *addresses_, TindleUnits, head_->layout()));
    auto setup = std::make_unique<HeadEncoderSetup>(
        createPexaHeadEncoderSetup(*sink_, encoderGroup, PexaUnits, head_->layout(), false));
    // Replaces the policy set up by the call above, so it has to come after it.
    setup->qualityPolicy = encoder::createIdleTimeQualityPolicy();
    return setup;
}

} // namespace vx::nazo::vx3::device

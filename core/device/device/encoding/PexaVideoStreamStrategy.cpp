#include "core/device/device/encoding/PexaVideoStreamStrategy.h"

#include "core/encoder/blocks/BlockWriter.h"
#include "core/platform/usb/Results.h"
#include "core/sys/text/HexText.h"

#include <stdexcept>

namespace vx::nazo::vx3::encoder {

namespace pexa_strategy {
std::unique_ptr<BlockWriter> checked(std::unique_ptr<BlockWriter> blockWriter) {
    if (!blockWriter)
        throw std::invalid_argument("a video stream strategy needs the head's block writer");
    return blockWriter;
}
} // namespace pexa_strategy

PexaVideoStreamStrategy::PexaVideoStreamStrategy(std::unique_ptr<BlockWriter> blockWriter)
    : Identity("PexaVideoStreamStrategy", {}, nullptr), Logged("PexaVideoStreamStrategy"),
      blockWriter_(pexa_strategy::checked(std::move(blockWriter))),
      flushSource_(&blockWriter_->asyncFlushSource()),
      tag_(static_cast<std::uint32_t>(sys::random32())) {
    // The tag is drawn first: the transport may deliver another strategy's flush at once.
    flushSource_->addHandler(this);
}

PexaVideoStreamStrategy::~PexaVideoStreamStrategy() {
    flushSource_->removeHandler(this);
}

void PexaVideoStreamStrategy::start() {
    blockWriter_->sendPages();
}

void PexaVideoStreamStrategy::resume() {
    blockWriter_->resetPages();
    blockWriter_->flushAndWait();
}

void PexaVideoStreamStrategy::beginFrame(std::uint32_t, const StreamFrameSize&,
                                         const std::vector<std::uint8_t>& qualities, bool) {
    blockWriter_->commitFrame(qualities);
    blockWriter_->flush();
}

void PexaVideoStreamStrategy::endFrame(std::uint32_t frameId, bool aborted) {
    // A frame the encoder could not fit to the adapter (more qualities than the head's units)
    // is an expected outcome the device window handles; it is sent as it stands.
    if (aborted)
        VX_LOG(sys::Logger::Warn) << "frame " << frameId << " was aborted while encoding";
    blockWriter_->flush();
    blockWriter_->present();
    blockWriter_->sendPages();
    const std::int32_t status = blockWriter_->flushAsync({frameId, tag_});
    if (status < 0)
        VX_LOG(sys::usb::failureLevel(status))
            << "frame " << frameId << " was not handed to the transport (" << status
            << "); its completion will not be reported";
}

void PexaVideoStreamStrategy::handle(const sys::EventTemplate<sys::AsyncFlushEvent>::Source*,
                                     const sys::AsyncFlushEvent& event) {
    if (event.second == tag_)
        notify({event.first});
}

} // namespace vx::nazo::vx3::encoder

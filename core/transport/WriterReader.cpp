/*
 * Sends each message as one reserve, copy, commit and flush on channel 0 of a writer built over
 * the output stream, and hands reads straight to the input stream. A null buffer or a failed
 * commit ends a write before the flush, and its status goes to the caller.
 */
#include "core/transport/WriterReader.h"

#include "core/platform/usb/Results.h"
#include "core/transport/OutStreamWriter.h"

#include <cstring>

namespace vx::nazo::vx3::transport {

WriterReaderImpl::WriterReaderImpl(std::unique_ptr<OutStream> outStream,
                                   std::unique_ptr<InStream> inStream)
    : writer_(makeOutStreamWriter(std::move(outStream))), reader_(std::move(inStream)) {}

std::int32_t WriterReaderImpl::write(const std::vector<std::uint8_t>& message) {
    writer_->setFlags(flags_);
    std::uint8_t* room = writer_->getBuffer(message.size(), 0);
    if (room == nullptr)
        return sys::usb::ResultInvalidArgument;
    // An empty message skips only the copy, since data() of an empty vector may be null; it is
    // still committed and flushed.
    if (!message.empty())
        std::memcpy(room, message.data(), message.size());
    if (const std::int32_t result = writer_->commit(room + message.size(), 0); result != 0)
        return result;
    return writer_->flush();
}

std::int32_t WriterReaderImpl::read(std::vector<std::uint8_t>& buffer) {
    return reader_->read(buffer.data(), buffer.size());
}

bool WriterReaderImpl::failed() const {
    return reader_ && reader_->failed();
}

sys::IWaitable* WriterReaderImpl::dataWaitable() {
    return reader_->dataWaitable();
}

std::unique_ptr<WriterReader> makeWriterReader(std::unique_ptr<OutStream> outStream,
                                               std::unique_ptr<InStream> inStream) {
    return std::make_unique<WriterReaderImpl>(std::move(outStream), std::move(inStream));
}

} // namespace vx::nazo::vx3::transport

#pragma once
// The management channel: whole messages written (and flushed at once) on one output stream and
// read from one input stream.

#include "core/transport/Streams.h"
#include "core/transport/Writer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::nazo::vx3::transport {

class WriterReader {
public:
    virtual ~WriterReader() = default;
    // Returns when the stream has delivered the message.
    virtual std::int32_t write(const std::vector<std::uint8_t>& message) = 0;
    // The input stream's read into the whole vector.
    virtual std::int32_t read(std::vector<std::uint8_t>& buffer) = 0;
    virtual sys::IWaitable* dataWaitable() = 0;
    // Whether the input stream has failed for good (its device left): nothing more arrives.
    virtual bool failed() const = 0;
};

class WriterReaderImpl : public WriterReader {
public:
    WriterReaderImpl(std::unique_ptr<OutStream> outStream, std::unique_ptr<InStream> inStream);
    WriterReaderImpl(const WriterReaderImpl&) = delete;
    WriterReaderImpl& operator=(const WriterReaderImpl&) = delete;

    std::int32_t write(const std::vector<std::uint8_t>& message) override;
    std::int32_t read(std::vector<std::uint8_t>& buffer) override;
    sys::IWaitable* dataWaitable() override;
    bool failed() const override;

private:
    std::unique_ptr<Writer> writer_;
    std::unique_ptr<InStream> reader_;
    std::uint16_t flags_ = 0;
};

std::unique_ptr<WriterReader> makeWriterReader(std::unique_ptr<OutStream> outStream,
                                               std::unique_ptr<InStream> inStream);

} // namespace vx::nazo::vx3::transport

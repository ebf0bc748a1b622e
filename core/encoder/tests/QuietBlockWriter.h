/*
 * Answers the block writer's operations with empty bodies or a zero result, so a derived test
 * class needs code just for what it observes. The mode is the one value kept: setMode() stores it
 * and mode() returns it, starting at 0.
 */
#pragma once
// A block writer that does nothing; tests override the operations they watch.

#include "core/encoder/blocks/BlockWriter.h"

namespace vx::nazo::vx3::encoder::test {

class QuietBlockWriter : public BlockWriter {
public:
    std::int32_t resend() override { return 0; }
    void sendPages() override {}
    void resetPages() override {}
    void setGeometry(GeometryPair, FrameSize) override {}
    void setPixelFormat(std::int32_t) override {}
    void setMode(std::int32_t mode) override { mode_ = mode; }
    std::int32_t mode() const override { return mode_; }
    void sendRawRect(const sys::geometry::RectL&, const sys::pixel::ConstFrameBuffer&) override {}
    void present() override {}
    void toggleMask(std::uint16_t) override {}
    void writeFrameTable(const std::vector<std::uint32_t>&, std::uint32_t, std::size_t,
                         std::uint8_t) override {}
    void writeEmptyFrameTable(const std::vector<std::uint32_t>&, std::uint32_t, std::size_t,
                              std::uint8_t) override {}
    void commitFrame(const std::vector<std::uint8_t>&) override {}
    std::int32_t flushAndWait() override { return 0; }
    std::int32_t flushAsync(FlushToken) override { return 0; }
    void acceptFrame() override {}
    void rejectFrame() override {}
    void selectChannel(std::int32_t) override {}
    std::int32_t flush() override { return 0; }
    // Hands out a real event source, since a reference must refer to something; it belongs to this
    // writer and is valid as long as the writer lives. Nothing here raises the event.
    sys::EventTemplate<sys::AsyncFlushEvent>::Source& asyncFlushSource() override {
        return source_;
    }

private:
    std::int32_t mode_ = 0;
    sys::EventTemplate<sys::AsyncFlushEvent>::Source source_;
};

} // namespace vx::nazo::vx3::encoder::test

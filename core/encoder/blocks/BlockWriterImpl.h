/*
 * Keeps the cached commands, the two sinks and the last accepted state behind the BlockWriter
 * interface. Setters change the cached commands, commitFrame() sends what is pending, and
 * acceptFrame() or rejectFrame() then settles what the next frame may build on. The sinks and the
 * page layout are owned, the table selector is shared, and the buffer sink writer is borrowed, so
 * it must outlive this object.
 */
#pragma once

#include "core/encoder/blocks/BlockSink.h"
#include "core/encoder/blocks/BlockWriter.h"
#include "core/encoder/blocks/FrameCommands.h"
#include "core/encoder/blocks/StateCommands.h"
#include "core/manager/PageLayout.h"
#include "core/sys/libutils/event/Forwarder.h"

namespace vx::nazo::vx3::encoder {

class BlockWriterImpl final : public BlockWriter {
public:
    BlockWriterImpl(IBufferSinkWriter& bufferSinkWriter, const Profile& profile,
                    const BlockWriterFactory& factory, std::unique_ptr<PageLayout> pageLayout,
                    std::shared_ptr<TsTableSelector> tableSelector, StreamVersion version,
                    std::uint8_t presentFlag);

    std::int32_t resend() override;
    void sendPages() override;
    void resetPages() override;
    void setGeometry(GeometryPair pair, FrameSize size) override;
    void setPixelFormat(std::int32_t format) override;
    void setMode(std::int32_t mode) override;
    // setMode() stores one value in both modeA and modeB, so reading either is enough.
    std::int32_t mode() const override { return configuration_.fields.modeA; }
    void sendRawRect(const sys::geometry::RectL& rect,
                     const sys::pixel::ConstFrameBuffer& source) override;
    void present() override;
    void toggleMask(std::uint16_t bits) override;
    void writeFrameTable(const std::vector<std::uint32_t>& addresses, std::uint32_t tableAddress,
                         std::size_t tableEntries, std::uint8_t tag) override;
    void writeEmptyFrameTable(const std::vector<std::uint32_t>& addresses,
                              std::uint32_t tableAddress, std::size_t tableEntries,
                              std::uint8_t tag) override;
    void commitFrame(const std::vector<std::uint8_t>& qualities) override;
    std::int32_t flushAndWait() override;
    std::int32_t flushAsync(FlushToken token) override;
    void acceptFrame() override;
    void rejectFrame() override;
    void selectChannel(std::int32_t channel) override;
    std::int32_t flush() override;
    sys::EventTemplate<sys::AsyncFlushEvent>::Source& asyncFlushSource() override {
        return flushForwarder_;
    }

private:
    std::uint16_t strideFor(std::int32_t width, std::int32_t format) const;
    void writeTable(const std::vector<std::uint32_t>& addresses, std::uint32_t tableAddress,
                    std::size_t tableEntries, std::uint8_t tag, std::uint8_t firstMarker,
                    std::uint8_t lastMarker);
    void writeFrameCommand(BlockCommand& command, BlockSink& sink);

    // Built on the writer's event source, so listeners attach to this object instead of to the
    // writer.
    sys::Forwarder<sys::AsyncFlushEvent> flushForwarder_;
    // Block class given to frame commands and to the mask; stays 0 or 1.
    std::uint32_t channel_ = 0;
    IBufferSinkWriter* bufferSinkWriter_;
    ConfigurationCommand configuration_;
    // Five commands in kind order, filled once by the constructor.
    std::vector<std::unique_ptr<BlockCommand>> codeTables_;
    // Takes state, pages, pixels and presents; the factory decides how its blocks are sent.
    std::unique_ptr<BlockSink> configuredSink_;
    // Takes the version and everything belonging to a frame table, so those blocks keep their
    // mutual order.
    std::unique_ptr<BlockSink> plainSink_;
    std::uint8_t presentCounter_ = 0;
    std::unique_ptr<PageLayout> pageLayout_;
    std::shared_ptr<TsTableSelector> tableSelector_;
    MaskCommand mask_;
    std::uint8_t presentFlag_;
    // Baseline for rejectFrame(), meaningful once accepted_ is true.
    ConfigurationCommand::Fields acceptedConfiguration_;
    std::uint32_t acceptedMaskClass_ = 0;
    std::uint16_t acceptedMask_ = 0;
    // Until the adapter has accepted a frame, a rejected frame leaves it nothing to rely on.
    bool accepted_ = false;
    // Kept after construction because resend() writes it again.
    VersionCommand version_;
};

} // namespace vx::nazo::vx3::encoder

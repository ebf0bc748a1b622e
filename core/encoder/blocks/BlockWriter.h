#pragma once
// The per-head block writer: owns the stream's control state, re-sends it only when it changed,
// and writes the per-frame blocks the video stream strategies and the tile-group mapper ask for.

#include "core/encoder/blocks/IBufferSinkWriter.h"
#include "core/pixel/format/FrameBuffer.h"
#include "core/pixel/geometry/Rect.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::nazo {
class PageLayout;
}

namespace vx::nazo::vx3::encoder {

class BlockWriterFactory;
class Profile;
class TsTableSelector;

struct StreamVersion {
    std::uint8_t major = 4;
    std::uint8_t minor = 1;
};

struct GeometryPair {
    std::int32_t first = 0;
    std::int32_t second = 0;
};

struct FrameSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Used by one thread at a time, the head's rendering and presenting path. Statuses are the
// transport's. AsyncFlushEvents of the buffer sink writer are raised again by asyncFlushSource,
// on the transport's thread.
class BlockWriter {
public:
    virtual ~BlockWriter() = default;
    // Version, a flush that waits, then configuration and code tables, dirty or not; the table
    // selector starts over.
    virtual std::int32_t resend() = 0;
    virtual void sendPages() = 0;
    virtual void resetPages() = 0;
    virtual void setGeometry(GeometryPair pair, FrameSize size) = 0;
    // std::runtime_error "Unknown DMA format", changing nothing, for a format other than 0 to 3.
    virtual void setPixelFormat(std::int32_t format) = 0;
    virtual void setMode(std::int32_t mode) = 0;
    // The mode last set: 3 codes the frame at half resolution on a 63 x 15 grid.
    virtual std::int32_t mode() const = 0;
    // The source's FourCC must be a DMA format's ("Unknown fourCC" otherwise).
    virtual void sendRawRect(const sys::geometry::RectL& rect,
                             const sys::pixel::ConstFrameBuffer& source) = 0;
    virtual void present() = 0;
    virtual void toggleMask(std::uint16_t bits) = 0;
    // Stores the values in device memory from tableAddress on and announces them as a frame
    // table. Throws codec::ConformanceException, writing nothing, when there are more values than
    // the tableEntries reserved for the table (or than a 16-bit table size holds).
    virtual void writeFrameTable(const std::vector<std::uint32_t>& addresses,
                                 std::uint32_t tableAddress, std::size_t tableEntries,
                                 std::uint8_t tag) = 0;
    // The same, its two markers in the other order.
    virtual void writeEmptyFrameTable(const std::vector<std::uint32_t>& addresses,
                                      std::uint32_t tableAddress, std::size_t tableEntries,
                                      std::uint8_t tag) = 0;
    // The changed state, then the table slots of the frame's qualities.
    virtual void commitFrame(const std::vector<std::uint8_t>& qualities) = 0;
    // Hands everything over and waits until it has been delivered.
    virtual std::int32_t flushAndWait() = 0;
    virtual std::int32_t flushAsync(FlushToken token) = 0;
    virtual void acceptFrame() = 0;
    virtual void rejectFrame() = 0;
    // 0 or 1; any other value is ignored.
    virtual void selectChannel(std::int32_t channel) = 0;
    // Hands the gathered blocks over without waiting.
    virtual std::int32_t flush() = 0;
    virtual sys::EventTemplate<sys::AsyncFlushEvent>::Source& asyncFlushSource() = 0;
};

// The writer is not owned and outlives the block writer; the factory is used only here; the
// page layout is owned from now on; the selector is shared.
std::unique_ptr<BlockWriter> createBlockWriter(IBufferSinkWriter& bufferSinkWriter,
                                               const Profile& profile,
                                               const BlockWriterFactory& factory,
                                               std::unique_ptr<PageLayout> pageLayout,
                                               std::shared_ptr<TsTableSelector> tableSelector,
                                               StreamVersion version, std::uint8_t presentFlag);

} // namespace vx::nazo::vx3::encoder

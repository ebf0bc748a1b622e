#pragma once
// The drawing half of the register layer of a first-generation device: its command writers
// (one per protocol-engine channel), its three render modes and the commands it writes itself
// (fills and copies of adapter memory, the end-of-frame marker, the flip wait, the decoder
// table). With a shadow (the facade's pixel cache) every fill and copy is mirrored in it, so
// later spans are compared without reading the adapter. Used on the device manager's thread
// only; no lock.

#include "core/legacy/device/NazoCapabilities.h"
#include "core/legacy/device/NazoWriter.h"
#include "core/legacy/device/RenderModeSelection.h"
#include "core/legacy/render/RenderMode.h"
#include "core/sys/logger/Logged.h"

#include <cstdint>
#include <memory>

namespace vx::nazo {

class NazoConn;

class NazoDrawing : public virtual sys::Logger::Logged {
public:
    // Makes the writers and the initial render mode from the capabilities; sends the decoder
    // table when that mode needs it.
    NazoDrawing(NazoConn& link, const NazoCapabilities& capabilities);
    ~NazoDrawing() override;

    // Kinds 0 to 5; another kind throws sys::ErrorCodeException 6 and keeps the current modes.
    void setRenderMode(std::uint32_t kind, std::int32_t flags);
    // The pixel cache (null: none); the modes are rebuilt in their cached or uncached forms.
    void setShadow(std::uint8_t* shadow);
    // Kept across rebuilt modes.
    void setLineCopy(bool on);
    void setQuality(std::uint8_t quality);
    // The draw page moved by these byte deltas (old base - new base).
    void baseMoved(std::int32_t delta16, std::int32_t delta8);
    // 0 (None) lets the second channel carry the odd quarters of memory.
    void setBlankingMode(std::uint8_t mode) { blankingMode_ = mode; }

    std::int32_t renderFlags() const { return renderFlags_; }
    bool decoderTableSent() const { return decoderTableSent_; }
    bool twoChannels() const { return writer1_ != nullptr; }
    std::uint64_t bytesWritten() const {
        return writer0_->totalBytes() + (writer1_ ? writer1_->totalBytes() : 0);
    }

    NazoWriter& writerFor(std::uint32_t address);
    NazoWriter& writer0() { return *writer0_; }

    void fill8(std::uint32_t address, std::int32_t count, std::uint8_t value);
    void fill16(std::uint32_t address, std::int32_t count, std::uint16_t value);
    void copy8(std::uint32_t destination, std::int32_t count, std::uint32_t source);
    void copy16(std::uint32_t destination, std::int32_t count, std::uint32_t source);

    // Spans and rows that run past the end of the 24-bit address space continue at address 0,
    // as the device's addresses wrap.
    void draw8Span(std::uint32_t address, std::int32_t count, const std::uint8_t* source);
    void draw16Span(std::uint32_t address, std::int32_t count, const std::uint16_t* source);
    void draw24Span(std::uint32_t address16, std::uint32_t address8, std::int32_t count,
                    const std::uint16_t* source16, const std::uint8_t* source8);
    void draw16Rows(std::uint32_t address, std::int32_t stride, std::int32_t width,
                    std::int32_t rows, const std::uint16_t* source,
                    std::int32_t sourceStridePixels);
    void draw24Rows(std::uint32_t address16, std::int32_t stride16, std::uint32_t address8,
                    std::int32_t stride8, std::int32_t width, std::int32_t rows,
                    const std::uint16_t* source16, std::int32_t sourceStride16,
                    const std::uint8_t* source8, std::int32_t sourceStride8);

    // Ends a batch: the end-of-frame marker when asked and not blanked, then every writer's
    // bytes out. The register layer resends its blanking mode first when the link is busy.
    bool flush(bool sync, bool endOfFrame);
    void waitFlip();
    void writeDirect(std::int32_t channel, const std::uint8_t* data, std::size_t length);

private:
    // The tests' view of its state.
    friend struct NazoDrawingTestAccess;

    void makeRenderModes();
    void sendDecoderTable();
    void fill(std::uint32_t address, std::int32_t units, std::uint32_t unitBytes,
              std::uint16_t value);
    void copy(std::uint32_t destination, std::int32_t length, std::uint32_t source);
    // A copy that runs past the end of the address space on neither side.
    void copyPiece(std::uint32_t destination, std::int32_t length, std::uint32_t source);
    // Rows before the next quarter boundary of memory, or all of them with one channel.
    std::int32_t rowsBeforeQuarter(std::uint32_t address, std::int32_t stride,
                                   std::int32_t rows) const;

    std::unique_ptr<NazoWriter> writer0_;
    std::unique_ptr<NazoWriter> writer1_;
    std::int32_t quarter_;
    std::uint8_t blankingMode_ = 0;
    std::uint8_t* shadow_ = nullptr;
    std::uint32_t renderKind_ = 0;
    std::int32_t renderFlags_ = 0;
    bool lineCopy_ = true;
    bool decoderTableSent_ = false;
    std::unique_ptr<RenderMode<std::uint8_t>> mode8_;
    std::unique_ptr<RenderMode<std::uint16_t>> mode16_;
    std::unique_ptr<RenderMode168> mode168_;
};

} // namespace vx::nazo

/*
 * Turns drawing requests into device command bytes. Addresses are masked and requests cut where
 * memory ends; fills and copies are encoded here, while pixels go to a render mode. writerFor
 * picks one of up to two buffered writers from the address, and flush sends what they hold. When
 * shadow_ is set, fills and copies update it as they are encoded, because later comparisons rely
 * on it matching the adapter. The three render modes are replaced together, so a failed switch
 * leaves the previous set in use.
 */
#include "core/legacy/device/NazoDrawing.h"

#include "core/legacy/links/NazoConn.h"
#include "core/legacy/render/DecoderTable.h"
#include "core/legacy/render/DrawCommands.h"
#include "core/sys/errors/Exceptions.h"

#include <algorithm>
#include <cstring>

namespace vx::nazo {

namespace {

constexpr std::int32_t decoderTableChannel = 3;
constexpr std::uint64_t memoryEnd = std::uint64_t{deviceAddressMask} + 1;

// How many samples of `step` bytes from address fit below the end of the 24-bit address space
// (at least one, so that a sample that straddles it still goes out); the render modes index the
// pixel cache without wrapping, so a span never crosses that end.
std::int32_t samplesBeforeEnd(std::uint32_t address, std::int32_t count, std::uint32_t step) {
    // The address must be masked already, since one beyond the end would make the subtraction
    // wrap. Address 0xFFFFFC with step 2 gives 4 / 2 = 2 samples; 0xFFFFFF with step 2 gives 0,
    // which becomes 1.
    const std::uint64_t fit = (memoryEnd - address) / step;
    if (fit == 0)
        return 1;
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(fit, static_cast<std::uint64_t>(count)));
}

// True when a row, taken at its own wrapped start, would run past the last address; one that ends
// exactly there still fits. The 64-bit product cannot overflow, and masking a negative sum wraps
// it back into the address space.
bool rowsCrossTheEnd(std::uint32_t address, std::int32_t stride, std::int32_t rows,
                     std::uint64_t rowBytes) {
    for (std::int32_t row = 0; row < rows; ++row) {
        const std::uint64_t start =
            static_cast<std::uint64_t>(std::int64_t{address} + std::int64_t{stride} * row) &
            deviceAddressMask;
        if (start + rowBytes > memoryEnd)
            return true;
    }
    return false;
}

} // namespace

// writer0_ has to exist before setRenderMode, which may send the decoder table through it. A null
// writer1_ is how the rest of the class recognises a single channel. quarter_ is in bytes, the
// unit in which two channels share memory.
NazoDrawing::NazoDrawing(NazoConn& link, const NazoCapabilities& capabilities)
    : Logged("NazoDrawing"), writer0_(std::make_unique<NazoWriter>(link)),
      quarter_((capabilities.videoRamEnd - capabilities.videoRamStart) / 4) {
    if (capabilities.protoEngineChannels > 1) {
        writer1_ = std::make_unique<NazoWriter>(link);
        writer1_->setChannel(1);
    }
    const RenderKind initial = initialRenderKind(capabilities);
    setRenderMode(initial.kind, initial.flags);
}

NazoDrawing::~NazoDrawing() {
    mode168_.reset();
    mode16_.reset();
    mode8_.reset();
    writer1_.reset();
}

// The kind is checked before anything changes, and the decoder table is written before a mode that
// needs it can draw. makeRenderModes reads renderKind_ and renderFlags_, so they are set first and
// put back if it throws.
void NazoDrawing::setRenderMode(std::uint32_t kind, std::int32_t flags) {
    if (kind > 5) {
        VX_LOG(sys::Logger::Error) << "render kind " << kind << " does not exist";
        throw sys::ErrorCodeException(6);
    }
    if (kind == 4 || kind == 5)
        sendDecoderTable();
    const std::uint32_t oldKind = renderKind_;
    const std::int32_t oldFlags = renderFlags_;
    renderKind_ = kind;
    renderFlags_ = flags;
    VX_LOG(sys::Logger::Info) << "render kind " << kind << ", flags 0x" << std::hex << flags;
    try {
        makeRenderModes();
    } catch (...) {
        renderKind_ = oldKind;
        renderFlags_ = oldFlags;
        throw;
    }
}

// The pointer is not owned and must stay valid until another is set. The modes receive it when
// they are built, so a change means building them anew; a quality set earlier is not passed on to
// the new ones.
void NazoDrawing::setShadow(std::uint8_t* shadow) {
    shadow_ = shadow;
    makeRenderModes();
}

void NazoDrawing::setLineCopy(bool on) {
    lineCopy_ = on;
    if (mode8_) {
        mode8_->setLineCopy(on);
        mode16_->setLineCopy(on);
        mode168_->setLineCopy(on);
    }
}

void NazoDrawing::setQuality(std::uint8_t quality) {
    mode8_->setQuality(quality);
    mode16_->setQuality(quality);
    mode168_->setQuality(quality);
}

void NazoDrawing::baseMoved(std::int32_t delta16, std::int32_t delta8) {
    mode8_->baseMoved(delta8);
    mode16_->baseMoved(delta16);
    mode168_->baseMoved(delta16, delta8);
}

// Builds the three modes in local variables and moves them into the members last, so a factory
// that throws leaves the old set whole instead of a mixture of kinds.
void NazoDrawing::makeRenderModes() {
    const auto kind = static_cast<std::int32_t>(renderKind_);
    std::unique_ptr<RenderMode<std::uint8_t>> mode8;
    std::unique_ptr<RenderMode<std::uint16_t>> mode16;
    std::unique_ptr<RenderMode168> mode168;
    try {
        mode8 = makeRenderMode8(kind, renderFlags_, shadow_);
        mode16 = makeRenderMode16(kind, renderFlags_, shadow_);
        mode168 = makeRenderMode168(kind, renderFlags_, shadow_);
    } catch (const sys::ErrorCodeException&) {
        VX_LOG(sys::Logger::Error) << "no render modes for kind " << kind;
        throw;
    }
    // A rebuilt mode keeps the line-copy switch the device manager gave.
    mode8->setLineCopy(lineCopy_);
    mode16->setLineCopy(lineCopy_);
    mode168->setLineCopy(lineCopy_);
    mode168_ = std::move(mode168);
    mode16_ = std::move(mode16);
    mode8_ = std::move(mode8);
}

// Sends the table once, on its own channel, then returns writer0_ to channel 0 for the drawing
// commands that follow. The committed header is eight bytes: two for the command, four of key and
// the state count, high byte first.
void NazoDrawing::sendDecoderTable() {
    if (decoderTableSent_)
        return;
    NazoWriter& writer = *writer0_;
    writer.setChannel(decoderTableChannel);
    const std::vector<std::uint8_t> table = decoderTableBytes();
    std::uint8_t* p = writer.reserve(12);
    p[0] = commandStart;
    p[1] = opDecoderTable;
    std::copy(decoderTableKey.begin(), decoderTableKey.end(), p + 2);
    p[6] = static_cast<std::uint8_t>(decoderStateCount >> 8);
    p[7] = static_cast<std::uint8_t>(decoderStateCount);
    writer.commit(8);
    // The table goes in pieces when the buffer cannot hold it whole.
    std::size_t done = 0;
    while (done < table.size()) {
        // A flush makes room only when something is buffered. With 1000 bytes left and an empty
        // buffer of 600, the first pass copies 600, the second flushes and copies the remaining
        // 400.
        if (writer.freeBytes() < table.size() - done && writer.bufferedBytes() > 0)
            writer.flush();
        const std::size_t piece = std::min(writer.freeBytes(), table.size() - done);
        std::memcpy(writer.writePointer(), table.data() + done, piece);
        writer.commit(piece);
        done += piece;
    }
    writer.setChannel(0);
    decoderTableSent_ = true;
}

// Even quarters of memory go to writer0_, odd ones to writer1_: with a quarter of 0x400000,
// address 0x500000 lies in quarter 1 and 0x900000 in quarter 2. The test of quarter_ also guards
// the division.
NazoWriter& NazoDrawing::writerFor(std::uint32_t address) {
    if (writer1_ && blankingMode_ == 0 && quarter_ > 0 &&
        ((address & deviceAddressMask) / static_cast<std::uint32_t>(quarter_)) % 2 == 1)
        return *writer1_;
    return *writer0_;
}

// unitBytes is 1 or 2, and units counts values of that size. A command covers at most 256, so 300
// 16-bit units become runs of 256 and 44, the second 512 bytes further on. The start address
// chooses the writer for the whole fill.
void NazoDrawing::fill(std::uint32_t address, std::int32_t units, std::uint32_t unitBytes,
                       std::uint16_t value) {
    if (units <= 0)
        return;
    address &= deviceAddressMask;
    NazoWriter& writer = writerFor(address);
    const std::uint8_t opcode = unitBytes == 1 ? opRunLength8 : opRunLength16;
    for (std::int32_t done = 0; done < units; done += 256) {
        const std::int32_t n = std::min(units - done, 256);
        std::uint8_t* const start = writer.reserve();
        std::uint8_t* p = putHeader(
            start, opcode,
            (address + static_cast<std::uint32_t>(done) * unitBytes) & deviceAddressMask, n);
        *p++ = countByte(n);
        // The command carries the high byte first, whereas the shadow receives the value in host
        // byte order.
        if (unitBytes == 2)
            *p++ = static_cast<std::uint8_t>(value >> 8);
        *p++ = static_cast<std::uint8_t>(value);
        writer.commit(static_cast<std::size_t>(p - start));
    }
    if (shadow_ == nullptr)
        return;
    for (std::int32_t i = 0; i < units; ++i) {
        const std::uint32_t at =
            (address + static_cast<std::uint32_t>(i) * unitBytes) & deviceAddressMask;
        if (unitBytes == 1)
            shadow_[at] = static_cast<std::uint8_t>(value);
        else
            std::memcpy(shadow_ + at, &value, 2);
    }
}

// An even count becomes half as many 16-bit units holding the byte twice (0x12 * 257 = 0x1212),
// which needs fewer commands for long fills. An odd count sends its whole 256-byte blocks that way
// and the rest as bytes: 601 gives 256 16-bit units and 89 bytes.
void NazoDrawing::fill8(std::uint32_t address, std::int32_t count, std::uint8_t value) {
    if (count <= 0)
        return;
    if (count % 2 == 0) {
        fill(address, count / 2, 2, static_cast<std::uint16_t>(value * 257));
        return;
    }
    if (count >= 256) {
        const std::int32_t blocks = count / 256;
        fill(address, blocks * 128, 2, static_cast<std::uint16_t>(value * 257));
        address += static_cast<std::uint32_t>(blocks) * 256;
        count -= blocks * 256;
    }
    fill(address, count, 1, value);
}

void NazoDrawing::fill16(std::uint32_t address, std::int32_t count, std::uint16_t value) {
    fill(address, count, 2, value);
}

void NazoDrawing::copy8(std::uint32_t destination, std::int32_t count, std::uint32_t source) {
    copy(destination, count, source);
}

void NazoDrawing::copy16(std::uint32_t destination, std::int32_t count, std::uint32_t source) {
    copy(destination, 2 * count, source);
}

// The cache is compared and moved in pieces that end where the destination or the source reaches
// the end of the address space, as spans and fills are; an overlapping copy upwards goes from its
// last piece, so that each piece reads its source before an earlier one overwrites it.
void NazoDrawing::copy(std::uint32_t destination, std::int32_t length, std::uint32_t source) {
    if (length < 1)
        return;
    destination &= deviceAddressMask;
    source &= deviceAddressMask;
    // Byte offsets at which to cut: 0, up to two points where a side reaches the end of memory,
    // and the length. Destination 0xFFFF00, source 0x1000 and 0x300 bytes give the pieces 0 to
    // 0x100 and 0x100 to 0x300, the second written at address 0.
    std::int64_t cuts[4] = {0, length, length, length};
    std::size_t count = 1;
    for (const std::uint32_t start : {destination, source}) {
        const std::int64_t end = static_cast<std::int64_t>(memoryEnd - start);
        if (end < length)
            cuts[count++] = end;
    }
    cuts[count++] = length;
    std::sort(cuts, cuts + count);
    const auto piece = [&](std::size_t i) {
        if (cuts[i + 1] > cuts[i])
            copyPiece((destination + static_cast<std::uint32_t>(cuts[i])) & deviceAddressMask,
                      static_cast<std::int32_t>(cuts[i + 1] - cuts[i]),
                      (source + static_cast<std::uint32_t>(cuts[i])) & deviceAddressMask);
    };
    if (source < destination && destination < source + static_cast<std::uint32_t>(length))
        for (std::size_t i = count - 1; i-- > 0;)
            piece(i);
    else
        for (std::size_t i = 0; i + 1 < count; ++i)
            piece(i);
}

// Uses 16-bit units when both addresses and the length are even, bytes otherwise. With a shadow,
// leading units that already match are skipped, and a copy that would change nothing sends no
// command. The channel follows the source address.
void NazoDrawing::copyPiece(std::uint32_t destination, std::int32_t length, std::uint32_t source) {
    NazoWriter& writer = writerFor(source);
    const std::uint32_t unit = destination % 2 == 0 && source % 2 == 0 && length % 2 == 0 ? 2 : 1;
    std::int32_t units = length / static_cast<std::int32_t>(unit);
    if (shadow_ != nullptr) {
        std::int32_t same = 0;
        while (same < units &&
               std::memcmp(shadow_ + destination + static_cast<std::uint32_t>(same) * unit,
                           shadow_ + source + static_cast<std::uint32_t>(same) * unit, unit) == 0)
            ++same;
        if (same == units)
            return;
        destination += static_cast<std::uint32_t>(same) * unit;
        source += static_cast<std::uint32_t>(same) * unit;
        units -= same;
        // The ranges may overlap, hence memmove. It has to come after the comparison, which needs
        // the old contents.
        std::memmove(shadow_ + destination, shadow_ + source,
                     static_cast<std::size_t>(units) * unit);
    }
    const std::uint8_t opcode = unit == 2 ? opCopy16 : opCopy8;
    const auto put = [&](std::int32_t offset, std::int32_t n) {
        const std::uint32_t shift = static_cast<std::uint32_t>(offset) * unit;
        std::uint8_t* const start = writer.reserve();
        putAddress(putHeader(start, opcode, (destination + shift) & deviceAddressMask, n),
                   (source + shift) & deviceAddressMask);
        writer.commit(9);
    };
    const std::uint32_t bytes = static_cast<std::uint32_t>(units) * unit;
    // When the destination overlaps the source from above, blocks go last to first, so that none
    // overwrites source bytes a later block must read: 600 units go at offsets 344, 88 and 0. Up
    // to 256 units fit one command, which leaves no order to choose.
    if (units > 256 && source < destination && destination < source + bytes) {
        for (std::int32_t remaining = units; remaining > 0;) {
            const std::int32_t n = std::min(remaining, 256);
            put(remaining - n, n);
            remaining -= n;
        }
    } else {
        for (std::int32_t done = 0; done < units; done += 256)
            put(done, std::min(units - done, 256));
    }
}

void NazoDrawing::draw8Span(std::uint32_t address, std::int32_t count, const std::uint8_t* source) {
    address &= deviceAddressMask;
    while (count > 0) {
        const std::int32_t n = samplesBeforeEnd(address, count, 1);
        mode8_->drawSpan(address, n, source, writerFor(address));
        address = (address + static_cast<std::uint32_t>(n)) & deviceAddressMask;
        source += n;
        count -= n;
    }
}

void NazoDrawing::draw16Span(std::uint32_t address, std::int32_t count,
                             const std::uint16_t* source) {
    address &= deviceAddressMask;
    while (count > 0) {
        // Five samples from 0xFFFFFC go as two there and three at address 0.
        const std::int32_t n = samplesBeforeEnd(address, count, 2);
        mode16_->drawSpan(address, n, source, writerFor(address));
        address = (address + 2 * static_cast<std::uint32_t>(n)) & deviceAddressMask;
        source += n;
        count -= n;
    }
}

void NazoDrawing::draw24Span(std::uint32_t address16, std::uint32_t address8, std::int32_t count,
                             const std::uint16_t* source16, const std::uint8_t* source8) {
    address16 &= deviceAddressMask;
    address8 &= deviceAddressMask;
    while (count > 0) {
        // The planes can reach the end of memory at different samples; the nearer end limits the
        // piece, so both planes advance together. With 2 samples left in one and 10 in the other,
        // the piece has 2.
        const std::int32_t n =
            std::min(samplesBeforeEnd(address16, count, 2), samplesBeforeEnd(address8, count, 1));
        mode168_->drawSpan(address16, address8, n, source16, source8, writerFor(address16),
                           writerFor(address8));
        address16 = (address16 + 2 * static_cast<std::uint32_t>(n)) & deviceAddressMask;
        address8 = (address8 + static_cast<std::uint32_t>(n)) & deviceAddressMask;
        source16 += n;
        source8 += n;
        count -= n;
    }
}

// Counts the rows that start below the next multiple of quarter_. With a quarter of 0x400000,
// address 0x3FF000 and stride 0x800, the result is (0x1000 - 1) / 0x800 + 1 = 2, as the third row
// starts exactly on the boundary. A stride of zero or less is not divided by.
std::int32_t NazoDrawing::rowsBeforeQuarter(std::uint32_t address, std::int32_t stride,
                                            std::int32_t rows) const {
    if (!writer1_ || quarter_ <= 0 || stride <= 0)
        return rows;
    const std::int64_t q = quarter_;
    const std::int64_t a = address;
    const std::int64_t before = (q * (a / q + 1) - a - 1) / stride + 1;
    return static_cast<std::int32_t>(std::min<std::int64_t>(before, rows));
}

// Makes at most two drawRows calls, split where rows enter the next quarter, so that the second
// part can use the other channel. A block with a row running over the end of memory goes span by
// span, since spans can be cut there. The source stride counts 16-bit elements, not bytes.
void NazoDrawing::draw16Rows(std::uint32_t address, std::int32_t stride, std::int32_t width,
                             std::int32_t rows, const std::uint16_t* source,
                             std::int32_t sourceStridePixels) {
    address &= deviceAddressMask;
    if (rowsCrossTheEnd(address, stride, rows, 2 * static_cast<std::uint64_t>(width))) {
        for (std::int32_t row = 0; row < rows; ++row)
            draw16Span(address + static_cast<std::uint32_t>(stride * row), width,
                       source + std::int64_t{sourceStridePixels} * row);
        return;
    }
    const std::int32_t first = rowsBeforeQuarter(address, stride, rows);
    mode16_->drawRows(address, stride, width, first, source, sourceStridePixels,
                      writerFor(address));
    if (first >= rows)
        return;
    const std::uint32_t next =
        (address + static_cast<std::uint32_t>(stride * first)) & deviceAddressMask;
    mode16_->drawRows(next, stride, width, rows - first,
                      source + std::int64_t{sourceStridePixels} * first, sourceStridePixels,
                      writerFor(next));
}

void NazoDrawing::draw24Rows(std::uint32_t address16, std::int32_t stride16, std::uint32_t address8,
                             std::int32_t stride8, std::int32_t width, std::int32_t rows,
                             const std::uint16_t* source16, std::int32_t sourceStride16,
                             const std::uint8_t* source8, std::int32_t sourceStride8) {
    address16 &= deviceAddressMask;
    address8 &= deviceAddressMask;
    if (rowsCrossTheEnd(address16, stride16, rows, 2 * static_cast<std::uint64_t>(width)) ||
        rowsCrossTheEnd(address8, stride8, rows, static_cast<std::uint64_t>(width))) {
        for (std::int32_t row = 0; row < rows; ++row)
            draw24Span(address16 + static_cast<std::uint32_t>(stride16 * row),
                       address8 + static_cast<std::uint32_t>(stride8 * row), width,
                       source16 + std::int64_t{sourceStride16} * row,
                       source8 + std::int64_t{sourceStride8} * row);
        return;
    }
    // The 16-bit plane alone decides the split; the 8-bit plane advances by the same rows and gets
    // the writer for its own address.
    const std::int32_t first = rowsBeforeQuarter(address16, stride16, rows);
    mode168_->drawRows(address16, stride16, address8, stride8, width, first, source16,
                       sourceStride16, source8, sourceStride8, writerFor(address16),
                       writerFor(address8));
    if (first >= rows)
        return;
    const std::uint32_t next16 =
        (address16 + static_cast<std::uint32_t>(stride16 * first)) & deviceAddressMask;
    const std::uint32_t next8 =
        (address8 + static_cast<std::uint32_t>(stride8 * first)) & deviceAddressMask;
    mode168_->drawRows(next16, stride16, next8, stride8, width, rows - first,
                       source16 + std::int64_t{sourceStride16} * first, sourceStride16,
                       source8 + std::int64_t{sourceStride8} * first, sourceStride8,
                       writerFor(next16), writerFor(next8));
}

bool NazoDrawing::flush(bool sync, bool endOfFrame) {
    // The marker enters both buffers before either is flushed, behind the drawing already waiting
    // there.
    if (blankingMode_ == 0 && endOfFrame) {
        for (NazoWriter* writer : {writer0_.get(), writer1_.get()}) {
            if (writer == nullptr)
                continue;
            std::uint8_t* p = writer->reserve();
            p[0] = commandStart;
            p[1] = opEndOfFrame;
            writer->commit(2);
        }
    }
    bool result = writer0_->flushAndSync(sync);
    // The flush stands before result in the expression, so the second channel is flushed even when
    // the first one failed.
    if (writer1_)
        result = writer1_->flushAndSync(sync) && result;
    return result;
}

// Puts the same waits on both channels, behind the commands already buffered, so that neither runs
// ahead of the flip.
void NazoDrawing::waitFlip() {
    static constexpr std::uint8_t flipWait[] = {commandStart, opWait, 4, commandStart, opWait, 8};
    for (NazoWriter* writer : {writer0_.get(), writer1_.get()}) {
        if (writer == nullptr)
            continue;
        std::copy(std::begin(flipWait), std::end(flipWait), writer->reserve());
        writer->commit(sizeof(flipWait));
    }
}

void NazoDrawing::writeDirect(std::int32_t channel, const std::uint8_t* data, std::size_t length) {
    writer0_->writeDirect(channel, data, length);
}

} // namespace vx::nazo

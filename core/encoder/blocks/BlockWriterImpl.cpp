/*
 * Turns state changes and per-frame requests into blocks, written through two sinks: a
 * configurable one for state, pages, pixels and presents, and a plain one for the version and the
 * frame tables. Geometry and format setters edit a cached configuration and mark it dirty;
 * commitFrame() writes what is dirty before the selector runs. The flush calls then hand the
 * gathered blocks to the stream. acceptFrame() records the state as a baseline, and rejectFrame()
 * compares against it to decide what has to go out again.
 */
#include "core/encoder/blocks/BlockWriterImpl.h"

#include "core/encoder/blocks/BlockWriterFactory.h"
#include "core/encoder/blocks/DmaFormat.h"
#include "core/encoder/blocks/RawRectCommand.h"
#include "core/encoder/conformance/ConformanceException.h"
#include "core/encoder/profile/Profile.h"
#include "core/encoder/profile/TsTableSelector.h"
#include "core/sys/assert/Assert.h"

#include <algorithm>

namespace vx::nazo::vx3::encoder {

namespace block_writer {
// FrameTableCommand carries the table size as 16-bit bytes: 16383 entries make 65532, while 16384
// would make 65536 and wrap to 0.
constexpr std::size_t largestTableEntries = 0xFFFF / 4;
} // namespace block_writer

BlockWriterImpl::BlockWriterImpl(IBufferSinkWriter& bufferSinkWriter, const Profile& profile,
                                 const BlockWriterFactory& factory,
                                 std::unique_ptr<PageLayout> pageLayout,
                                 std::shared_ptr<TsTableSelector> tableSelector,
                                 StreamVersion version, std::uint8_t presentFlag)
    : flushForwarder_(&bufferSinkWriter.asyncFlushSource()), bufferSinkWriter_(&bufferSinkWriter),
      configuredSink_(factory.createSink()), plainSink_(factory.createPlainSink()),
      pageLayout_(std::move(pageLayout)), tableSelector_(std::move(tableSelector)),
      presentFlag_(presentFlag), version_(version.major, version.minor) {
    const CodeTableSet tables = profile.codeTables();
    // Kinds up to Plane2Ac become canonical from version 4.2 and the remaining kinds from 4.3, so
    // a 4.2 stream mixes both. Any major number above 4 passes both tests.
    const bool canonicalAc = version.major > 4 || (version.major == 4 && version.minor >= 2);
    const bool canonicalRest = version.major > 4 || (version.major == 4 && version.minor >= 3);
    for (int kind = 0; kind < 5; ++kind)
        codeTables_.push_back(makeCodeTableCommand(static_cast<std::uint8_t>(kind), tables[kind],
                                                   kind <= Plane2Ac ? canonicalAc : canonicalRest));
    const bool is42 = version.major == 4 && version.minor == 2;
    if (!is42)
        version_.write(*plainSink_);
    // Reported in both directions: version 4.3 without an alignment, and an alignment with any
    // other version. strideFor() chooses its formula by the alignment alone, so it relies on this
    // pairing.
    const bool is43 = version.major == 4 && version.minor == 3;
    if (is43 != (pageLayout_->pitchAlignment() != 0))
        VX_ASSERT_FAILED("a pitch alignment exactly with stream version 4.3");
}

// Without a pitch alignment the width is rounded up to 128 pixels and another 128 are added: 1366
// pixels at 4 bytes give (1408 + 128) * 4 = 6144. That product is formed in 64 bits so it can't
// overflow before the range check.
std::uint16_t BlockWriterImpl::strideFor(std::int32_t width, std::int32_t format) const {
    const std::int32_t alignment = pageLayout_->pitchAlignment();
    std::int64_t stride = 0;
    if (alignment == 0)
        stride = std::int64_t{dmaBytesPerPixel(format)} *
                 ((std::int64_t{width} + 127) / 128 * 128 + 128);
    else
        stride = dmaStride(width, format, alignment, pageLayout_->minimumPitch());
    // The configuration holds the stride in 16 bits. In the unaligned case at 4 bytes per pixel,
    // 16128 pixels still fit with 65024 bytes, but 16129 already need 65536.
    if (stride > 0xFFFF)
        VX_ASSERT_FAILED("stride <= 65535");
    return static_cast<std::uint16_t>(stride);
}

// The channel is stamped at the moment of writing, so selectChannel() affects the next frame
// command and leaves earlier ones alone.
void BlockWriterImpl::writeFrameCommand(BlockCommand& command, BlockSink& sink) {
    command.blockClass = channel_;
    command.write(sink);
}

// Uses write() rather than writeIfDirty(), so the state goes out whether or not it changed. The
// returned status covers the version flush alone; the configuration and tables stay gathered until
// a later flush.
std::int32_t BlockWriterImpl::resend() {
    version_.write(*plainSink_);
    // Waits here so that the version is delivered before any configuration or table follows it.
    const std::int32_t status = flushAndWait();
    configuration_.write(*configuredSink_);
    for (const auto& table : codeTables_)
        table->write(*configuredSink_);
    tableSelector_->forget();
    return status;
}

void BlockWriterImpl::sendPages() {
    PagesCommand pages;
    pages.drawPage = pageLayout_->nextPageOffset();
    pages.displayPage = pageLayout_->currentPageOffset();
    writeFrameCommand(pages, *configuredSink_);
}

// After the reset both fields name the same page, unlike sendPages(), which reports the next and
// the current page separately.
void BlockWriterImpl::resetPages() {
    pageLayout_->reset();
    PagesCommand pages;
    pages.drawPage = pages.displayPage = pageLayout_->nextPageOffset();
    writeFrameCommand(pages, *configuredSink_);
}

void BlockWriterImpl::setGeometry(GeometryPair pair, FrameSize size) {
    // Computed before any field changes, so an exception for an unknown format leaves the old
    // configuration intact.
    const std::uint16_t stride = strideFor(size.width, configuration_.fields.formatA);
    ConfigurationCommand::Fields& fields = configuration_.fields;
    fields.geometryFirst = pair.first;
    fields.geometrySecond = pair.second;
    fields.width = size.width;
    fields.height = size.height;
    fields.stride = stride;
    // Nothing is written yet; the next setMode(), sendRawRect() or commitFrame() sends it.
    configuration_.dirty = true;
}

void BlockWriterImpl::setPixelFormat(std::int32_t format) {
    // The stride depends on width and format together, so both setters recompute it and may be
    // called in either order.
    const std::uint16_t stride = strideFor(configuration_.fields.width, format);
    configuration_.fields.formatA = configuration_.fields.formatB = format;
    configuration_.fields.stride = stride;
    configuration_.dirty = true;
}

void BlockWriterImpl::setMode(std::int32_t mode) {
    ConfigurationCommand::Fields& fields = configuration_.fields;
    if (fields.modeA != mode || fields.modeB != mode)
        configuration_.dirty = true;
    fields.modeA = fields.modeB = mode;
    // Runs even when the mode is unchanged, so a pending geometry or format change goes out here
    // too.
    configuration_.writeIfDirty(*configuredSink_);
}

void BlockWriterImpl::sendRawRect(const sys::geometry::RectL& rect,
                                  const sys::pixel::ConstFrameBuffer& source) {
    RawRectCommand command;
    // Throws on a FourCC that is no DMA format, before any block is written. The configuration
    // then precedes the pixels, so they arrive under the current geometry.
    command.setSource(source, rect);
    configuration_.writeIfDirty(*configuredSink_);
    writeFrameCommand(command, *configuredSink_);
}

void BlockWriterImpl::present() {
    // Must come before the offset is read, so that the command names the page that has just become
    // current.
    pageLayout_->advance();
    PresentCommand command;
    command.displayPage = pageLayout_->currentPageOffset();
    command.presentFlag = presentFlag_;
    // The first present carries 0, and the 8-bit counter wraps from 255 back to 0.
    command.presentCounter = presentCounter_++;
    writeFrameCommand(command, *configuredSink_);
}

void BlockWriterImpl::toggleMask(std::uint16_t bits) {
    // Toggling the same bits twice restores the mask: 5 with bits 4 gives 1, then 5 again.
    mask_.mask = static_cast<std::uint16_t>(mask_.mask ^ bits);
    mask_.write(*configuredSink_);
}

void BlockWriterImpl::writeTable(const std::vector<std::uint32_t>& addresses,
                                 std::uint32_t tableAddress, std::size_t tableEntries,
                                 std::uint8_t tag, std::uint8_t firstMarker,
                                 std::uint8_t lastMarker) {
    // Entries past the reserved room would land on other data of the frame store.
    if (addresses.size() > std::min(tableEntries, block_writer::largestTableEntries))
        throw codec::ConformanceException(
            "Frame table of " + std::to_string(addresses.size()) + " entries exceeds its " +
            std::to_string(std::min(tableEntries, block_writer::largestTableEntries)) +
            " reserved entries");
    // Splits the table into runs a single command can carry: 2000 entries become 900, 900 and 200
    // words at byte offsets 0, 3600 and 7200. The words are stored before the table is announced
    // below. An empty list stores nothing, yet the markers and a zero-byte table still go out.
    for (std::size_t start = 0; start < addresses.size(); start += MemoryWriteCommand::maxWords) {
        MemoryWriteCommand run;
        run.address = static_cast<std::uint32_t>(tableAddress + 4 * start);
        run.words = addresses.data() + start;
        run.count = std::min(MemoryWriteCommand::maxWords, addresses.size() - start);
        writeFrameCommand(run, *plainSink_);
    }
    FrameMarkerCommand marker;
    marker.value = firstMarker;
    writeFrameCommand(marker, *plainSink_);
    FrameTableCommand table;
    table.tag = tag;
    table.tableAddress = tableAddress;
    table.tableBytes = static_cast<std::uint16_t>(4 * addresses.size());
    writeFrameCommand(table, *plainSink_);
    marker.value = lastMarker;
    writeFrameCommand(marker, *plainSink_);
}

void BlockWriterImpl::writeFrameTable(const std::vector<std::uint32_t>& addresses,
                                      std::uint32_t tableAddress, std::size_t tableEntries,
                                      std::uint8_t tag) {
    writeTable(addresses, tableAddress, tableEntries, tag, 2, 1);
}

// Stores and announces its addresses just as writeFrameTable() does; the swapped marker order, 1
// before 2, is the sole difference.
void BlockWriterImpl::writeEmptyFrameTable(const std::vector<std::uint32_t>& addresses,
                                           std::uint32_t tableAddress, std::size_t tableEntries,
                                           std::uint8_t tag) {
    writeTable(addresses, tableAddress, tableEntries, tag, 1, 2);
}

void BlockWriterImpl::commitFrame(const std::vector<std::uint8_t>& qualities) {
    configuration_.writeIfDirty(*configuredSink_);
    mask_.writeIfDirty(*configuredSink_);
    for (const auto& table : codeTables_)
        table->writeIfDirty(*configuredSink_);
    // Comes last, after the pending configuration, mask and code tables have been written.
    tableSelector_->select(qualities, *configuredSink_);
}

std::int32_t BlockWriterImpl::flushAndWait() {
    return bufferSinkWriter_->flush();
}

std::int32_t BlockWriterImpl::flushAsync(FlushToken token) {
    return bufferSinkWriter_->asyncFlush(token);
}

// Doesn't wait for delivery; flushAndWait() is the call that maps to the writer's own flush().
std::int32_t BlockWriterImpl::flush() {
    return bufferSinkWriter_->endTransaction();
}

// The code tables need no copy, since their contents are set up in the constructor and not edited
// afterwards.
void BlockWriterImpl::acceptFrame() {
    acceptedConfiguration_ = configuration_.fields;
    acceptedMaskClass_ = mask_.blockClass;
    acceptedMask_ = mask_.mask;
    accepted_ = true;
    tableSelector_->snapshot();
}

// Current values are kept, not rolled back; they are just marked for rewriting. Before the first
// accepted frame there is no baseline, so the configuration and all code tables are marked
// regardless of their values.
void BlockWriterImpl::rejectFrame() {
    if (!accepted_) {
        configuration_.dirty = true;
        for (const auto& table : codeTables_)
            table->dirty = true;
    }
    if (!(configuration_.fields == acceptedConfiguration_))
        configuration_.dirty = true;
    // The class counts as well, so a channel switch alone makes the mask go out again.
    if (mask_.blockClass != acceptedMaskClass_ || mask_.mask != acceptedMask_)
        mask_.dirty = true;
    tableSelector_->restore();
}

void BlockWriterImpl::selectChannel(std::int32_t channel) {
    // Any other number is ignored and the previous channel stays selected.
    if (channel != 0 && channel != 1)
        return;
    channel_ = static_cast<std::uint32_t>(channel);
    mask_.blockClass = channel_;
}

std::unique_ptr<BlockWriter> createBlockWriter(IBufferSinkWriter& bufferSinkWriter,
                                               const Profile& profile,
                                               const BlockWriterFactory& factory,
                                               std::unique_ptr<PageLayout> pageLayout,
                                               std::shared_ptr<TsTableSelector> tableSelector,
                                               StreamVersion version, std::uint8_t presentFlag) {
    return std::make_unique<BlockWriterImpl>(bufferSinkWriter, profile, factory,
                                             std::move(pageLayout), std::move(tableSelector),
                                             version, presentFlag);
}

} // namespace vx::nazo::vx3::encoder

// A whole frame from the encoder's block writer and tile encoder, through the buffer sink writer,
// the stream writer and the direct USB transport, into the scripted adapter; the adapter's side
// cuts the bulk data back into packets and atoms and decodes the block stream.

#include "core/encoder/blocks/BlockWriter.h"
#include "core/encoder/blocks/DefaultBlockWriterFactory.h"
#include "core/encoder/profile/Profile.h"
#include "core/encoder/profile/TsTableSelector.h"
#include "core/encoder/tests/SharedProfile.h"
#include "core/encoder/tiles/TileEncoderFactory.h"
#include "core/manager/NBufferedPageLayout.h"
#include "core/platform/usb/async/AsyncTransferWatcher.h"
#include "core/sys/time/StopWatchClock.h"
#include "core/transport/BufferSinkWriter.h"
#include "core/transport/DirectUsbTransport.h"
#include "core/transport/OutStreamWriter.h"
#include "core/transport/tests/TransportWorld.h"
#include "tools/streamdecode/BlockStreamDecoder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vx::nazo::vx3::transport {
namespace {

// The blocks the adapter received on the endpoint, in order: the atoms of every DATA packet of
// the stream's session.
std::vector<std::vector<std::uint8_t>> receivedBlocks(const test::ScriptedTransportAdapter& adapter,
                                                      std::uint8_t endpoint, std::uint8_t session) {
    std::vector<std::vector<std::uint8_t>> blocks;
    for (const auto& bytes : adapter.packets(endpoint)) {
        const auto view = packet::parse(bytes.data(), bytes.size());
        // Only the low five bits carry the session, so 0x04 and 0x24 both belong to session 4; the
        // upper three bits are masked off before the comparison. Packets of other types, such as
        // RESET and TRANS, are passed over because they hold no atoms.
        if (!view || view->type != packet::Data || (view->sessionSeq & 0x1F) != session)
            continue;
        std::uint32_t at = 0;
        // Two bytes must remain before a length can be read. An atom of length 18 moves the
        // position by 20, and even a zero length moves it by 2, so the walk always ends.
        while (at + 2 <= view->payloadLength) {
            const std::uint32_t length = packet::readU16(view->payload + at);
            EXPECT_LE(at + 2 + length, view->payloadLength) << "a whole atom per piece";
            // The block keeps its two length bytes in front, and the decoder is handed it in that
            // form.
            blocks.emplace_back(view->payload + at, view->payload + at + 2 + length);
            at += 2 + length;
        }
    }
    return blocks;
}

// Writes a sparse tile whose contents can be predicted: 16 blocks of 3 planes of 64 coefficients,
// which is 3072 values or 6144 bytes. Each plane gets a first value that depends on the seed, the
// block and the plane, plus one more value whose position moves with the block. Two planes swapped
// on the way would therefore show up in the comparison.
void fillCoefficients(encoder::TileSink& tile, int seed) {
    std::int16_t* coefficients = tile.coefficientBuffer();
    std::memset(coefficients, 0, 6144);
    for (int b = 0; b < 16; ++b) {
        for (int k = 0; k < 3; ++k) {
            std::int16_t* plane = coefficients + b * 192 + k * 64;
            plane[0] = static_cast<std::int16_t>(seed + 7 * b - 30 * k);
            // The values are -3, -2 and -1 for the three planes, never zero, so this is the last
            // nonzero coefficient of the plane.
            plane[1 + b] = static_cast<std::int16_t>(k - 3);
            // The count is the number of zeros after that last nonzero coefficient: for block 0 it
            // sits at index 1 and leaves 62, for block 15 at index 16 and leaves 47. It has to be
            // changed together with the position above.
            tile.countArray()[3 * b + k] = static_cast<std::uint8_t>(63 - (1 + b));
        }
    }
}

TEST(EncoderFrame, TravelsThroughTheDirectUsbTransportAndDecodesWhole) {
    test::AssertWorld world;
    test::ScriptedTransportAdapter adapter;
    sys::StopWatchClock clock;
    auto controller = std::make_shared<UsbConnectionController>(
        adapter.handle, std::make_unique<DefaultResetableEndpoints>(), clock);
    auto writers = std::make_shared<DefaultAsyncWriterFactory>(
        controller->usbHandle().get(), sys::usb::createDefaultAsyncTransferWatcherFactory(), 0);
    DirectUsbTransport transport(
        controller, writers, std::make_unique<DefaultStreamAlignmentPolicy>(),
        std::make_unique<DefaultEndpointStrategy>(), std::make_unique<DefaultSessionIdPolicy>());
    auto writer = makeOutStreamWriter(transport.createOutStream(0));
    // The sink gets a plain pointer, so the writer is declared first and is destroyed after it.
    BufferSinkWriter sink(writer.get());

    const auto profile = encoder::test::sharedProfile();
    const auto selector = std::make_shared<encoder::TsTableSelector>(*profile, 8);
    const encoder::DefaultBlockWriterFactory blocks(sink, false, false, nullptr);
    auto blockWriter = encoder::createBlockWriter(
        sink, *profile, blocks,
        std::make_unique<NBufferedPageLayout>(PageLayoutParameters(3, 0x100000, 0, 0)), selector,
        {4, 1}, 1);
    blockWriter->setPixelFormat(1);
    blockWriter->setGeometry({8, 2}, {128, 32});
    blockWriter->commitFrame({64});
    profile->select(64);
    const encoder::TileEncoderFactory tiles(blocks, 0, profile, selector, sink);
    const auto tile = tiles.create(0, 0);
    std::vector<std::vector<std::int16_t>> sent;
    // One tile encoder serves all three positions. The seeds come to 100, 164 and 180, so the
    // tiles differ and a wrong order is noticed.
    for (const auto& [x, y] : std::vector<std::array<int, 2>>{{0, 0}, {64, 0}, {64, 16}}) {
        fillCoefficients(*tile, 100 + x + y);
        ASSERT_TRUE(tile->encodeTile(x, y));
        // The copy must be taken before the next round, because filling the tile clears this same
        // buffer.
        sent.emplace_back(tile->coefficientBuffer(), tile->coefficientBuffer() + 3072);
    }
    blockWriter->acceptFrame();
    blockWriter->present();
    // The adapter's packets are read only after the flush has reported success, so the whole frame
    // has gone out by then.
    ASSERT_EQ(blockWriter->flushAndWait(), 0);

    const auto received = receivedBlocks(adapter, 0x02, 0);
    ASSERT_FALSE(received.empty());
    encoder::test::BlockStreamDecoder decoder;
    decoder.applyAll(received);
    ASSERT_EQ(decoder.tiles.size(), 3u);
    EXPECT_EQ(decoder.tiles[2].x, 64);
    EXPECT_EQ(decoder.tiles[2].y, 16);
    // The index follows the layout used for filling: block 2, plane 1, position 5 is 384 + 64 + 5
    // = 453.
    for (std::size_t t = 0; t < sent.size(); ++t) {
        for (int b = 0; b < 16; ++b)
            for (int k = 0; k < 3; ++k)
                for (int p = 0; p < 64; ++p)
                    ASSERT_EQ(decoder.tiles[t].planes[b][k].coefficients[p],
                              sent[t][static_cast<std::size_t>(b * 192 + k * 64 + p)])
                        << t << " " << b << " " << k << " " << p;
    }
    ASSERT_TRUE(decoder.configuration);
    EXPECT_EQ(decoder.configuration->width, 128);
    EXPECT_EQ(decoder.presents.size(), 1u);
    EXPECT_EQ(world.recorder.count(), 0u);
    profile->select(64);
}

} // namespace
} // namespace vx::nazo::vx3::transport

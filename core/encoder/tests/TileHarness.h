/*
 * Runs one tile through the encoder's steps and keeps both ends for comparison: the quantised
 * coefficients stay in the buffers, the written block in the sink. Quantisers must be chosen
 * before a tile is coded; the constructor does so, and a later setQuality replaces them. Coding
 * the next tile overwrites the buffers, so a test compares before it codes again. The decoder is
 * set up with the same codebook styles as the command, without which it could not read the block.
 */
#pragma once
// Codes tiles the way a tile encoder does: transform and quantise, one table slot for the tile,
// then the coded-tile command into a memory sink.

#include "core/encoder/codedtile/CodedTileCommand.h"
#include "core/encoder/codedtile/TileBuffers.h"
#include "core/encoder/quantisers/Quantiser.h"
#include "core/encoder/tables/CodeTable.h"
#include "core/encoder/tables/StepTable.h"
#include "core/encoder/tests/MemoryBlockSink.h"
#include "core/encoder/transform/TileToSkipTransformer.h"
#include "tools/streamdecode/CodedTileDecoder.h"

#include <memory>

namespace vx::nazo::vx3::encoder::test {

// "BGRX": blue in byte 0.
constexpr std::uint32_t standardOrder = 0x58524742;

struct TileHarness {
    TileHarness(std::uint8_t quality, bool acCanonical, bool countAndDcCanonical,
                std::size_t sinkCapacity = blockBufferBytes)
        : command(builtInCodeTables(), acCanonical, countAndDcCanonical), sink(sinkCapacity),
          decoderTables(tablesFor(acCanonical, countAndDcCanonical)), decoder(decoderTables) {
        setQuality(quality);
    }

    // The quantisers are chosen here, from the processor flags in force.
    void setQuality(std::uint8_t quality) {
        steps = qualityStepTables(quality, false);
        luma = createQuantiser(steps.lumaQuantiser);
        chroma = createQuantiser(steps.chromaQuantiser);
        // The set holds plain pointers, so they must be renewed whenever luma and chroma are
        // replaced. Planes 1 and 2 share one quantiser.
        quantisers.plane[0] = luma.get();
        quantisers.plane[1] = chroma.get();
        quantisers.plane[2] = chroma.get();
    }

    static DecoderTables tablesFor(bool acCanonical, bool countAndDcCanonical) {
        DecoderTables tables;
        tables.acCanonical = acCanonical;
        tables.countAndDcCanonical = countAndDcCanonical;
        for (int kind = 0; kind < 5; ++kind)
            tables.counts[kind] = builtInCodeTables()[kind];
        return tables;
    }

    // Returns false when the sink refuses the block. The buffers hold the tile's coefficients in
    // either case.
    bool code(const std::uint8_t* pixels, int stride, std::uint16_t x, std::uint16_t y,
              std::uint8_t slot) {
        transformTile(chooseRgbTransform(standardOrder, stride), pixels, stride, quantisers,
                      buffers);
        buffers.setTableSlot(slot);
        command.setTile(x, y, buffers.counts(), buffers.tableSlots(), buffers.coefficients());
        return command.write(sink);
    }

    QualityStepTables steps;
    std::unique_ptr<Quantiser> luma;
    std::unique_ptr<Quantiser> chroma;
    QuantiserSet quantisers;
    TileBuffers buffers;
    CodedTileCommand command;
    MemoryBlockSink sink;
    DecoderTables decoderTables;
    CodedTileDecoder decoder;
};

} // namespace vx::nazo::vx3::encoder::test

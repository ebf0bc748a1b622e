// The pipeline builder: one mapper per tile-group encoder kind, none for a kind it does not
// know, and encoders that outlive the builder.

#include "core/encoder/pipeline/EncoderPipelineBuilder.h"
#include "core/encoder/blocks/DefaultBlockWriterFactory.h"
#include "core/encoder/groups/TileGroupMapper.h"
#include "core/encoder/profile/TsTableSelector.h"
#include "core/encoder/tests/AssertScope.h"
#include "core/encoder/tests/QuietBlockWriter.h"
#include "core/encoder/tests/RecordingBufferSinkWriter.h"
#include "core/encoder/tests/SharedProfile.h"
#include "core/encoder/threaded/ExternalEncoder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vx::nazo::vx3::encoder {
namespace {

// Holds what the builders in a test share, so the parts live on when a builder is gone. The order
// of the members matters: the factory takes the writer and must come after it, and the assert
// scope, declared first, is destroyed last.
struct PipelineParts {
    test::AssertScope asserts;
    test::RecordingBufferSinkWriter writer;
    test::QuietBlockWriter blockWriter;
    DefaultBlockWriterFactory factory{writer, false, false, nullptr};
    std::shared_ptr<TsTableSelector> selector =
        std::make_shared<TsTableSelector>(*test::sharedProfile(), 4);
    NullExternalEncoderFactory externals;

    // Each call makes a new builder over the same parts. Only variant 2 gets an external encoder
    // factory; the others get null, which decides how kind 3 is refused.
    std::unique_ptr<EncoderPipelineBuilder> builder(std::int32_t variant) {
        return std::make_unique<EncoderPipelineBuilder>(variant, test::sharedProfile(), blockWriter,
                                                        factory, selector, writer,
                                                        variant == 2 ? &externals : nullptr);
    }
};

TEST(EncoderPipelineBuilder, MakesAMapperPerKindThatOutlivesTheBuilder) {
    PipelineParts parts;
    std::vector<std::unique_ptr<TileGroupMapper>> mappers;
    // Three variants with three kinds each give nine mappers. The builder dies at the end of each
    // round, so the mappers used further down must not depend on it. They are declared after the
    // parts and so are destroyed before them.
    for (const std::int32_t variant : {0, 1, 2}) {
        auto builder = parts.builder(variant);
        for (const int kind : {0, 1, 2})
            mappers.push_back(createPplTileGroupEncoder(*builder, kind));
        EXPECT_THROW(createPplTileGroupEncoder(*builder, 4), std::invalid_argument);
    }
    // Kind 3 needs an external encoder that codes; this system's null one is refused.
    EXPECT_THROW(createPplTileGroupEncoder(*parts.builder(2), 3), std::runtime_error);
    // Without a factory, kind 3 counts as an unknown kind, hence the other exception type than
    // with variant 2.
    EXPECT_THROW(createPplTileGroupEncoder(*parts.builder(0), 3), std::invalid_argument);
    for (const auto& mapper : mappers) {
        // The size is set before the first encode. The empty encode has to run without raising an
        // assert.
        mapper->setSize({128, 32});
        mapper->encode({});
    }
    EXPECT_EQ(parts.asserts.count(), 0u);
}

} // namespace
} // namespace vx::nazo::vx3::encoder

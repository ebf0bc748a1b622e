/*
 * Draws a 24-bit picture as two separate planes by handing each call to two single-plane modes
 * that it owns. drawRows steps both planes through one loop and calls the modes span by span,
 * while the settings calls pass straight through. The planes share only the width and the row
 * count; each has its own address, strides, source and writer.
 */
#include "core/legacy/render/StdRenderMode168.h"

namespace vx::nazo {

StdRenderMode168::StdRenderMode168(std::unique_ptr<RenderMode<std::uint16_t>> mode16,
                                   std::unique_ptr<RenderMode<std::uint8_t>> mode8)
    : mode16_(std::move(mode16)), mode8_(std::move(mode8)) {}

// Releases the 8-bit mode before the 16-bit one, the same order that destroying the members in
// reverse of their declaration would give.
StdRenderMode168::~StdRenderMode168() {
    mode8_.reset();
    mode16_.reset();
}

void StdRenderMode168::drawRows(std::uint32_t address16, std::int32_t stride16,
                                std::uint32_t address8, std::int32_t stride8, std::int32_t width,
                                std::int32_t rows, const std::uint16_t* source16,
                                std::int32_t sourceStride16, const std::uint8_t* source8,
                                std::int32_t sourceStride8, NazoWriter& writer16,
                                NazoWriter& writer8) {
    for (std::int32_t row = 0; row < rows; ++row) {
        mode16_->drawSpan(address16 & deviceAddressMask, width, source16, writer16);
        mode8_->drawSpan(address8 & deviceAddressMask, width, source8, writer8);
        // The sum is unsigned, so a negative stride wraps and the mask in the next round still
        // gives the right 24-bit address: 0x400 with a stride of -0x400 becomes 0.
        address16 += static_cast<std::uint32_t>(stride16);
        address8 += static_cast<std::uint32_t>(stride8);
        source16 += sourceStride16;
        source8 += sourceStride8;
    }
}

void StdRenderMode168::drawSpan(std::uint32_t address16, std::uint32_t address8, std::int32_t count,
                                const std::uint16_t* source16, const std::uint8_t* source8,
                                NazoWriter& writer16, NazoWriter& writer8) {
    // Unlike drawRows, this leaves the masking of both addresses to the caller.
    mode16_->drawSpan(address16, count, source16, writer16);
    mode8_->drawSpan(address8, count, source8, writer8);
}

void StdRenderMode168::setQuality(std::uint8_t quality) {
    mode16_->setQuality(quality);
    mode8_->setQuality(quality);
}

void StdRenderMode168::setLineCopy(bool on) {
    mode16_->setLineCopy(on);
    mode8_->setLineCopy(on);
}

void StdRenderMode168::baseMoved(std::int32_t delta16, std::int32_t delta8) {
    mode8_->baseMoved(delta8);
    mode16_->baseMoved(delta16);
}

} // namespace vx::nazo

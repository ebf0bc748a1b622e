/*
 * Declares a RenderMode168 that forwards to one mode for 16-bit samples and one for 8-bit samples.
 * It keeps no drawing state of its own, so whatever a setting or a moved base changes is held by
 * the two modes.
 */
#pragma once
// The two-plane mode made of two single-plane modes: the 16-bit plane's span, then the 8-bit
// plane's, row by row.

#include "core/legacy/render/RenderMode.h"

#include <memory>

namespace vx::nazo {

class StdRenderMode168 : public RenderMode168 {
public:
    // Takes ownership of both modes. Neither may be null, since the methods dereference them
    // without a check.
    StdRenderMode168(std::unique_ptr<RenderMode<std::uint16_t>> mode16,
                     std::unique_ptr<RenderMode<std::uint8_t>> mode8);
    ~StdRenderMode168() override;

    void drawRows(std::uint32_t address16, std::int32_t stride16, std::uint32_t address8,
                  std::int32_t stride8, std::int32_t width, std::int32_t rows,
                  const std::uint16_t* source16, std::int32_t sourceStride16,
                  const std::uint8_t* source8, std::int32_t sourceStride8, NazoWriter& writer16,
                  NazoWriter& writer8) override;
    void drawSpan(std::uint32_t address16, std::uint32_t address8, std::int32_t count,
                  const std::uint16_t* source16, const std::uint8_t* source8, NazoWriter& writer16,
                  NazoWriter& writer8) override;
    void setQuality(std::uint8_t quality) override;
    void setLineCopy(bool on) override;
    void baseMoved(std::int32_t delta16, std::int32_t delta8) override;

private:
    std::unique_ptr<RenderMode<std::uint16_t>> mode16_;
    std::unique_ptr<RenderMode<std::uint8_t>> mode8_;
};

} // namespace vx::nazo

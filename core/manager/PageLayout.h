#pragma once
// The frame pages a head keeps in device memory: where each starts, which one is shown and which
// one is drawn next, and the line-pitch rules of the encoder.

#include <cstdint>

namespace vx::nazo {

class PageLayout {
public:
    virtual ~PageLayout() = default;
    // The shown page and the drawn page each move on by one page.
    virtual void advance() = 0;
    // Back to the first state: the last page shown, page 0 drawn next.
    virtual void reset() = 0;
    // Offset of the page drawn next.
    virtual std::uint32_t nextPageOffset() const = 0;
    // Offset of the page shown now.
    virtual std::uint32_t currentPageOffset() const = 0;
    // Line pitch alignment in bytes; 0 for none.
    virtual std::uint16_t pitchAlignment() const = 0;
    virtual std::uint16_t minimumPitch() const = 0;
};

} // namespace vx::nazo

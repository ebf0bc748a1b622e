#pragma once
// Pages back to back from offset 0, shown in turn.

#include "core/manager/PageLayout.h"
#include "core/manager/PageLayoutParameters.h"

#include <vector>

namespace vx::nazo {

// Used by one thread at a time (the head's block writer owns it).
class NBufferedPageLayout final : public PageLayout {
public:
    // A page count of 0 is refused with std::invalid_argument.
    explicit NBufferedPageLayout(const PageLayoutParameters& parameters);

    void advance() override;
    void reset() override;
    std::uint32_t nextPageOffset() const override { return offsets_[next_]; }
    std::uint32_t currentPageOffset() const override { return offsets_[current_]; }
    std::uint16_t pitchAlignment() const override { return pitchAlignment_; }
    std::uint16_t minimumPitch() const override { return minimumPitch_; }

private:
    std::uint32_t pageCount_;
    std::uint32_t current_;
    std::uint32_t next_;
    std::vector<std::uint32_t> offsets_;
    std::uint16_t pitchAlignment_;
    std::uint16_t minimumPitch_;
};

} // namespace vx::nazo

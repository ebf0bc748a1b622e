/*
 * Tracks which page of a ring is current and which comes next, beside the byte offset of each
 * page. Both indices move together, with next one ahead of current, modulo the page count.
 */
#include "core/manager/NBufferedPageLayout.h"

#include "core/sys/assert/Assert.h"

#include <stdexcept>

namespace vx::nazo {

NBufferedPageLayout::NBufferedPageLayout(const PageLayoutParameters& parameters)
    : pageCount_(parameters.pageCount), current_(0), next_(0),
      pitchAlignment_(parameters.pitchAlignment), minimumPitch_(parameters.minimumPitch) {
    if (pageCount_ == 0)
        throw std::invalid_argument("A page layout needs at least one page");
    offsets_.reserve(pageCount_);
    for (std::uint32_t i = 0; i < pageCount_; ++i)
        offsets_.push_back(i * parameters.pageSize);
    reset();
}

void NBufferedPageLayout::advance() {
    const std::uint32_t current = (current_ + 1) % pageCount_;
    const std::uint32_t next = (next_ + 1) % pageCount_;
    // Both indices change only after this check, so a failure leaves them as they were.
    if (next != (current + 1) % pageCount_) {
        VX_ASSERT_FAILED("next == (current + 1) % pageCount");
        return;
    }
    current_ = current;
    next_ = next;
}

void NBufferedPageLayout::reset() {
    // With three pages this gives current 2 and next 0; the first advance then makes page 0
    // current. With one page both stay 0.
    current_ = pageCount_ - 1;
    next_ = 0;
}

} // namespace vx::nazo

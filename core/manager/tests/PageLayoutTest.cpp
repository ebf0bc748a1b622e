/*
 * Checks how a memory total is split into equal pages and how a layout walks those pages as a
 * ring. PageLayoutParameters holds page count, page size and pitch limits, either worked out from
 * a total or given directly. NBufferedPageLayout is built from it and answers with byte offsets
 * for the page on show and the page to draw. An advance moves both offsets on by a page, wrapping
 * after the last, and reset restores the starting pair.
 */
#include "core/manager/NBufferedPageLayout.h"
#include "core/manager/PageLayoutParameters.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vx::nazo {
namespace {

TEST(PageLayoutParameters, ShareThePagesInGranulesUpToThirtyTwoMebibytes) {
    struct Case {
        std::uint32_t divisor, count, total, pageSize;
    };
    // The raw share is total / count / divisor. In the first row 100,000,000 / 3 / 2 gives
    // 16,666,666, and 4069 whole granules of 4096 make 16,666,624.
    const Case cases[] = {
        {2, 3, 100'000'000, 16'666'624}, // below 16 MiB: cut to 4096 only
        {1, 3, 100'000'000, 16'777'216}, // 16 MiB up to 32 MiB - 4096 is 16 MiB
        {1, 1, 50'000'000, 33'554'432},  // above 32 MiB is 32 MiB
        {1, 1, 33'554'432, 33'554'432},  // exactly 32 MiB
        {1, 2, 8191, 0},                 // less than a granule per page
        {3, 3, 268'435'456, 16'777'216}, // three heads: 29,822,976 is 16 MiB
        {1, 3, 268'435'456, 33'554'432}, // one head: 89,478,485 is 32 MiB
        {2, 3, 268'435'456, 33'554'432}, // two heads: 44,739,242 is 32 MiB as well
    };
    for (const Case& c : cases) {
        const PageLayoutParameters p(c.divisor, c.count, c.total, 64, 128);
        EXPECT_EQ(p.pageSize, c.pageSize) << c.total << " / " << c.count << " / " << c.divisor;
        EXPECT_EQ(p.pageCount, c.count);
        EXPECT_EQ(p.pitchAlignment, 64);
        EXPECT_EQ(p.minimumPitch, 128);
    }
    // Neither a zero count nor a zero divisor can divide the total, so both must throw.
    EXPECT_THROW(PageLayoutParameters(1, 0, 1000, 0, 0), std::invalid_argument);
    EXPECT_THROW(PageLayoutParameters(0, 3, 1000, 0, 0), std::invalid_argument);
}

TEST(PageLayoutParameters, CompareEveryField) {
    const PageLayoutParameters a(3, 4096, 4096, 16384);
    PageLayoutParameters b = a;
    EXPECT_TRUE(a.equals(b));
    EXPECT_FALSE(a.differs(b));
    b.minimumPitch = 0;
    EXPECT_FALSE(a.equals(b));
    EXPECT_TRUE(a.differs(b));
    // Start again from an equal copy, so that the page size is the sole difference.
    b = a;
    b.pageSize = 8192;
    EXPECT_TRUE(a.differs(b));
}

TEST(NBufferedPageLayout, ShowsTheLastPageFirstAndDrawsFromPageZero) {
    const std::uint32_t p = 1'000'000;
    NBufferedPageLayout layout(PageLayoutParameters(3, p, 4096, 16384));
    EXPECT_EQ(layout.currentPageOffset(), 2 * p);
    EXPECT_EQ(layout.nextPageOffset(), 0u);
    EXPECT_EQ(layout.pitchAlignment(), 4096);
    EXPECT_EQ(layout.minimumPitch(), 16384);

    // Each row holds the shown and the drawn page after one more advance. The fourth row equals
    // the first, which proves the wrap from page 2 to page 0.
    const std::uint32_t expected[][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 1}};
    for (const auto& pages : expected) {
        layout.advance();
        EXPECT_EQ(layout.currentPageOffset(), pages[0] * p);
        EXPECT_EQ(layout.nextPageOffset(), pages[1] * p);
    }
    // Page 0 is on show after four advances, so reset has to move back to be noticed here.
    layout.reset();
    EXPECT_EQ(layout.currentPageOffset(), 2 * p);
    EXPECT_EQ(layout.nextPageOffset(), 0u);
}

TEST(NBufferedPageLayout, OnePageIsShownAndDrawnAlike) {
    NBufferedPageLayout layout(PageLayoutParameters(1, 4096, 0, 0));
    layout.advance();
    EXPECT_EQ(layout.currentPageOffset(), 0u);
    EXPECT_EQ(layout.nextPageOffset(), 0u);
    // A ring needs at least one page.
    EXPECT_THROW(NBufferedPageLayout(PageLayoutParameters(0, 4096, 0, 0)), std::invalid_argument);
}

} // namespace
} // namespace vx::nazo

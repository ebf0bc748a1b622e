// Callers that break a contract of the EDID and timing writers are reported through the core's
// assertion handler, and the work goes on.

#include "core/monitor/edid/Edid.h"
#include "core/monitor/modes/StandardTimingCode.h"
#include "core/monitor/timing/CvtCode.h"
#include "core/sys/assert/AssertRecorder.h"
#include "os/Testing.h"

#include "core/monitor/tests/EdidFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vx::sys {
namespace {

// n distinct 4:3 sizes, all codable.
std::vector<CvtRequest> distinctCvtSizes(int n) {
    // The sizes run 4x3, 8x6, 12x9 and so on, so no two requests share a size and none can be
    // merged into one code. With n = 257 the last is 1028x771.
    std::vector<CvtRequest> requests;
    for (int k = 1; k <= n; ++k)
        requests.push_back({4 * k, 3 * k, 60, 0});
    return requests;
}

TEST(MonitorContracts, BrokenContractsAreReportedAndTheWorkGoesOn) {
    const os::testing::ScopedSystemRoot root;
    assertion::AssertRecorder asserts;
    const EdidBytes named = test::EdidBuilder()
                                .descriptor(1, test::textDescriptor(0xFC, "Name"))
                                .descriptor(2, test::textDescriptor(0xFD, "Limits"))
                                .bytes();
    // reports is the exact number of assertion reports that run must cause; the checks inside run
    // show that a result still comes back after a report.
    struct Case {
        const char* name;
        std::function<void()> run;
        std::size_t reports;
    };
    const Case cases[] = {
        {"text of a name descriptor", [&] { EXPECT_EQ(Edid::descriptorText(named, 0xFC), "Name"); },
         0},
        {"text of a descriptor that carries none",
         [&] { EXPECT_EQ(Edid::descriptorText(named, 0xFD), "Limits"); }, 1},
        {"255 standard timings",
         [] {
             // There is room for 256 two-byte slots, one more than may be written, so a write past
             // slot 254 lands inside the buffer, where the 0xEE fill reveals it.
             std::vector<std::uint8_t> slots(2 * 256, 0xEE);
             EXPECT_EQ(writeStandardTimings(std::vector<CvtRequest>(255, {1024, 768, 60, 0}),
                                            slots.data()),
                       255);
         },
         0},
        {"a 256th standard timing",
         [] {
             std::vector<std::uint8_t> slots(2 * 256, 0xEE);
             EXPECT_EQ(writeStandardTimings(std::vector<CvtRequest>(256, {1024, 768, 60, 0}),
                                            slots.data()),
                       255);
             EXPECT_EQ(slots[2 * 255], 0xEE) << "nothing is written past 255 slots";
         },
         1},
        {"255 CVT codes",
         [] {
             // Exactly 765 bytes, three for each code, with none to spare.
             std::vector<std::uint8_t> out(3 * 255);
             EXPECT_EQ(encodeCvtCodes(distinctCvtSizes(255), out.data()), 255);
         },
         0},
        {"a 256th CVT code",
         [] {
             // Unlike the standard timings, the codes do not stop at 255, so the buffer must hold
             // all 257, which is 771 bytes.
             std::vector<std::uint8_t> out(3 * 257);
             // The returned count wraps at 256: 257 codes come back as 1.
             EXPECT_EQ(encodeCvtCodes(distinctCvtSizes(257), out.data()), 1);
             // Byte 768 is the first byte of the 257th code.
             EXPECT_NE(out[3 * 256], 0) << "encoding goes on after the count wraps";
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One recorder serves all the cases, so without this clear the count would include reports
        // from earlier rows.
        asserts.clear();
        c.run();
        EXPECT_EQ(asserts.count(), c.reports);
    }
}

} // namespace
} // namespace vx::sys

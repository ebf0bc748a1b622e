/*
 * Runs option and value pairs through applyStreamOption and checks which are taken and refused,
 * then that taken values reach the StreamOptions.
 */
#include "tools/vxhost/StreamArguments.h"

#include <gtest/gtest.h>

namespace vx::host {

TEST(StreamArguments, TakeValuesInRangeAndRefuseTheRest) {
    struct Case {
        const char* option;
        const char* value;
        // True means taken, false a stream option whose value is refused, and nullopt an option
        // that is not a stream option, which the caller may still handle itself.
        std::optional<bool> result;
    };
    const Case cases[] = {
        {"--seconds", "30", true},
        {"--seconds", "2.5", true},
        {"--seconds", "0.4", false},
        {"--seconds", "ten", false},
        {"--seconds", "3601", false},
        {"--resolution", "3840x2160", true},
        {"--resolution", "639x480", false},
        {"--resolution", "1920x", false},
        {"--resolution", "1920*1080", false},
        {"--adapters", "2", true},
        {"--adapters", "0", false},
        {"--adapters", "9", false},
        {"--fps", "60", true},
        {"--fps", "-1", false},
        {"--library", "x", std::nullopt},
    };
    // Each case gets fresh options, so an earlier value cannot influence the result.
    for (const Case& c : cases) {
        StreamOptions options;
        EXPECT_EQ(applyStreamOption(c.option, c.value, options), c.result)
            << c.option << " " << c.value;
    }
    // Here both options go into the same object.
    StreamOptions options;
    ASSERT_EQ(applyStreamOption("--seconds", "2.5", options), true);
    EXPECT_DOUBLE_EQ(options.seconds, 2.5);
    ASSERT_EQ(applyStreamOption("--resolution", "1280x720", options), true);
    EXPECT_EQ(options.width, 1280);
    EXPECT_EQ(options.height, 720);
}

} // namespace vx::host

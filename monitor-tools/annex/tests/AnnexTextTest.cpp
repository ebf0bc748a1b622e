#include "monitor-tools/annex/AnnexText.h"
#include "monitor-tools/annex/Diagnostics.h"
#include "monitor-tools/annex/testing/StandIn.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace vx::annex {
namespace {

// Gives every writer a fresh stream, so no text carries over between expectations.
template <class Writer> std::string written(Writer writer, std::uint32_t value) {
    std::ostringstream text;
    writer(text, value);
    return text.str();
}

TEST(AnnexValueText, NamesTheValuesOfEachTableAndNumbersTheRest) {
    EXPECT_EQ(written(writeActivityType, ACTT_PRIMARY), "ACTT_PRIMARY");
    EXPECT_EQ(written(writeActivityType, 7), "7");
    EXPECT_EQ(written(writeDisplayState, NDS_DISCONNECTED), "NDS_DISCONNECTED");
    // Zero has a name of its own and is not treated as an unknown value.
    EXPECT_EQ(written(writeDisplayState, 0), "NDS_UNDEFINED");
    EXPECT_EQ(written(writeNotificationKind, NC_UNLOADAPI), "NC_UNLOADAPI");
    EXPECT_EQ(written(writeNotificationKind, 6), "6");
    EXPECT_EQ(written(writeRotation, ROT_LEFT_270DEG), "ROT_LEFT_270DEG");
    EXPECT_EQ(written(writeRotation, 5), "5");
    std::ostringstream mode;
    // The leading 20 does not appear in the text; the other four fields do, in their order.
    writeMode(mode, DisplayMode{20, 1920, 1080, 32, 60});
    EXPECT_EQ(mode.str(), "1920x1080x32@60");
}

class AnnexDisplayTextTest : public ::testing::Test {
protected:
    AnnexDisplayTextTest() {
        setDiagnostics(&out);
        // The clock stands still at 0, which is enough because the first poll loads the library at
        // once. That poll has to come before the tests' calls, which would otherwise reach the
        // dummy.
        loader.emplace(LoaderSettings{test::standInPath(), &trusted, [] { return 0u; }});
        loader->poll();
        display = standIn.addDisplay(0x0100FF03, "TQ415", "SN-0042");
    }
    ~AnnexDisplayTextTest() override {
        loader.reset();
        setDiagnostics(nullptr);
    }

    std::ostringstream out;
    test::StandIn standIn;
    test::TrustedFiles trusted{{test::standInPath()}};
    std::optional<ApiDllLoader> loader;
    NazoDisplay display = nullptr;
};

TEST_F(AnnexDisplayTextTest, TheIdentityRecordIsReadWithItsSizeSet) {
    const NazoId id = getNazoId(display);
    EXPECT_EQ(id.size, 72u);
    EXPECT_EQ(id.pid, 0x0100FF03u);
    EXPECT_STREQ(id.name, "TQ415");
    EXPECT_STREQ(id.serial, "SN-0042");
    // An unknown display leaves the zeroed record.
    const NazoId none = getNazoId(nullptr);
    EXPECT_EQ(none.pid, 0u);
    EXPECT_STREQ(none.name, "");
}

TEST_F(AnnexDisplayTextTest, TheLabelJoinsTheNumberAndTheName) {
    standIn.setUIString(display, 0x30001, u"TQ415 Monitor");
    EXPECT_EQ(getDisplayName(display), u"TQ415 Monitor");
    // The details come from a string id other than 0x30001, which was never set, so they are
    // empty.
    EXPECT_EQ(getDisplayDetails(display), u"");
    EXPECT_EQ(displayLabel(display), u"1. TQ415 Monitor");
    // With label 0 the number and its dot are left out, whereas the default label 1 gave "1. ".
    standIn.setAdapter(display, 0, 0, 1);
    EXPECT_EQ(displayLabel(display), u"TQ415 Monitor");
    // A failed adapter read is reported through the diagnostics and the call still returns.
    standIn.setResult("vxGetDisplayAdapterID", -1);
    displayLabel(display);
    EXPECT_NE(out.str().find("Check failed: !VX_FAILED(vxGetDisplayAdapterID(display, &adapter))"),
              std::string::npos);
}

TEST_F(AnnexDisplayTextTest, AFailedStringReadAnswersAnEmptyText) {
    standIn.setUIString(display, 0x30001, u"TQ415");
    standIn.setResult("vxGetUIString", -1);
    EXPECT_EQ(getDisplayName(display), u"");
    // The earlier override stays in force, so the string read still fails. The info entry now
    // answers 1073741824 without filling anything in, and the result must again be empty.
    standIn.setResult("vxGetUIStringInfo", 1 << 30);
    EXPECT_EQ(getDisplayName(display), u"");
}

TEST_F(AnnexDisplayTextTest, AnAdapterCountsWhenItsFlagsAreSet) {
    struct Case {
        std::int32_t label;
        std::uint32_t flags;
        bool any;
        bool numbered;
    };
    // The flags decide whether there is an adapter at all; the second argument also asks for a
    // usable label. Label -1 with flags 1 therefore counts for false but not for true, and label 1
    // with flags 0 counts for neither.
    const Case cases[] = {{1, 1, true, true}, {-1, 1, true, false}, {1, 0, false, false}};
    for (const Case& c : cases) {
        standIn.setAdapter(display, c.label, 0, c.flags);
        EXPECT_EQ(hasDisplayAdapter(display, false), c.any) << c.label << " " << c.flags;
        EXPECT_EQ(hasDisplayAdapter(display, true), c.numbered) << c.label << " " << c.flags;
    }
    EXPECT_FALSE(hasDisplayAdapter(nullptr, false));
}

} // namespace
} // namespace vx::annex

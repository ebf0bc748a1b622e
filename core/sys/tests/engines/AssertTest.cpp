/*
 * Checks what a failed assertion does under each setting of the machine value "AssertBehaviour".
 * The value is read as text and taken as a bit mask, from which a chain of handlers is built in a
 * fixed order. The cases look at what the handlers leave behind: log lines, message boxes, a dump
 * file or an ended process.
 */
#include "core/sys/assert/Assert.h"
#include "core/sys/assert/AssertHandlers.h"
#include "core/sys/errors/DebugDirectory.h"
#include "core/sys/tests/engines/EngineTestSupport.h"
#include "os/Error.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace vx::sys {

namespace assertion {

// Gives the cases the two flags that tell one aborter from the other, without having to run
// either.
struct AssertAborterTestAccess {
    static bool writesAbortMessage(const AssertAborter& object) {
        return object.writeAbortMessage_;
    }
    static bool callsFaultReport(const AssertAborter& object) { return object.callFaultReport_; }
};

} // namespace assertion

namespace {

using namespace assertion;

// Each case sets "AssertBehaviour" and puts back the tests' "log only" afterwards.
class AssertTest : public ::testing::Test {
protected:
    // Cases count lines and boxes, so those of earlier cases must be gone.
    void SetUp() override {
        test::clearLines();
        os::testing::clearMessageBoxes();
    }
    void TearDown() override {
        test::setMachineValue("VextrelManager", "AssertBehaviour", "1");
        os::testing::clearMessageBoxes();
    }
    // The new value applies from the next read on; cases change it repeatedly within one process.
    static void behave(const std::string& text) {
        test::setMachineValue("VextrelManager", "AssertBehaviour", text);
    }
    // The path depends only on the debug directory and the executable, so each dump of this
    // process has the same name.
    static std::string dumpPath() { return debugDirectory(false) + executableName() + ".dmp"; }
};

TEST_F(AssertTest, HandlersRunInTheOrderLogBoxDumpAbort) {
    // 0x1F sets five bits: 1 logs, 2 dumps, 4 shows the box, 8 and 16 abort. 0x20 adds no handler,
    // so the size stays 5. The box comes before the dump although its bit is higher.
    const auto chain = buildAssertChain(0x1F | 0x20);
    ASSERT_EQ(chain->size(), 5u);
    EXPECT_NE(dynamic_cast<const AssertLogger*>(&chain->at(0)), nullptr);
    EXPECT_NE(dynamic_cast<const AssertMessager*>(&chain->at(1)), nullptr);
    EXPECT_NE(dynamic_cast<const AssertCrashDumper*>(&chain->at(2)), nullptr);
    // Both aborters have the same type and differ only in their flags; the one that writes a
    // message and reports comes first.
    const auto* withReport = dynamic_cast<const AssertAborter*>(&chain->at(3));
    const auto* silent = dynamic_cast<const AssertAborter*>(&chain->at(4));
    ASSERT_NE(withReport, nullptr);
    ASSERT_NE(silent, nullptr);
    EXPECT_TRUE(AssertAborterTestAccess::writesAbortMessage(*withReport) &&
                AssertAborterTestAccess::callsFaultReport(*withReport));
    EXPECT_FALSE(AssertAborterTestAccess::writesAbortMessage(*silent) ||
                 AssertAborterTestAccess::callsFaultReport(*silent));
    EXPECT_EQ(buildAssertChain(0)->size(), 0u);
}

TEST_F(AssertTest, TheBehaviourIsReadAsTextFromTheMachineOnly) {
    // A bit mask written in hexadecimal means what it says.
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"5", 5}, {"0x5", 5}, {"0x18", 24}, {"24", 24}, {"0", 0}, {"", 0}};
    for (const auto& c : cases) {
        behave(c.text);
        EXPECT_EQ(assertBehaviour(), c.expected) << c.text;
    }
    // A missing value means 3, log and dump, unlike empty text, which means 0 and turns everything
    // off.
    test::removeMachineValue("VextrelManager", "AssertBehaviour");
    EXPECT_EQ(assertBehaviour(), 3);
    test::setMachineNumber("VextrelManager", "AssertBehaviour", 5);
    EXPECT_EQ(assertBehaviour(), 3) << "a number value is not read";
}

TEST_F(AssertTest, BehaviourZeroDoesNothing) {
    behave("0");
    VX_ASSERT_FAILED("nothing happens");
    EXPECT_TRUE(test::loggedLines().empty());
    EXPECT_TRUE(os::testing::shownMessageBoxes().empty());
}

TEST_F(AssertTest, BehaviourFiveLogsThenShowsTheBox) {
    if (!os::testing::unsupportedReason().empty())
        GTEST_SKIP() << os::testing::unsupportedReason();
    // 5 is 1 + 4, log and box, with no dump or abort.
    behave("5");
    assertFailed(L"file.cpp", 58);
    assertFailed(L"queue != nullptr", L"file.cpp", 7);
    EXPECT_EQ(test::linesWith("ERROR", "assertion failed").size(), 2u);
    const auto boxes = os::testing::shownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Assert failure at line 58 in file file.cpp");
    EXPECT_EQ(boxes[1].text, "Assert failure: queue != nullptr at line 7 in file file.cpp");
    EXPECT_EQ(boxes[0].caption, "Vextrel assert failure");
    EXPECT_EQ(boxes[0].style, 0x52030u);
}

TEST_F(AssertTest, ABoxThatCannotBeShownIsLoggedAndTheChainGoesOn) {
    // Makes the next box fail with access denied; a false answer means that the platform layer
    // cannot model this, and the case is skipped.
    if (!os::testing::setMessageBoxAnswer(0, os::ErrorAccessDenied))
        GTEST_SKIP() << os::testing::unsupportedReason();
    behave("4");
    VX_ASSERT_FAILED("no desktop");
    // Behaviour 4 has no log bit, so this line comes from the failed box and not from the logger.
    EXPECT_EQ(test::linesWith("ERROR", "message box could not be shown").size(), 1u);
}

TEST_F(AssertTest, TheDumpBitWritesADumpAndGoesOn) {
    // A dump left by an earlier run would satisfy the check below.
    std::remove(dumpPath().c_str());
    behave("2");
    VX_ASSERT_FAILED("dumped");
    EXPECT_TRUE(fileExists(toWide(dumpPath())));
    EXPECT_EQ(test::linesWith("ERROR", "crash dump written").size(), 1u);
    std::remove(dumpPath().c_str());
}

TEST_F(AssertTest, BothAbortBitsEndTheProcess) {
    // 24 is 8 + 16, both aborters without log, box or dump. The death check runs the assertion in
    // a child process, so the test program goes on.
    behave("24");
    EXPECT_DEATH(VX_ASSERT_FAILED("aborts"), "");
}

} // namespace
} // namespace vx::sys

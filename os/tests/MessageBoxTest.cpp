#include "os/MessageBox.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

namespace vx::os {
namespace {

// A translated message keeps its letters: the wide box is shown as they are (recorded as UTF-8
// where there are no boxes), never folded to the ANSI code page.
TEST(MessageBoxTest, WideTextsKeepLettersBeyondAscii) {
    if (!testing::unsupportedReason().empty())
        GTEST_SKIP() << testing::unsupportedReason();
    testing::clearMessageBoxes();
    EXPECT_EQ(
        showMessageBox(std::wstring(L"Schlie\u00dfen Sie alle Programme \u2013 f\u00fcr Setup"),
                       std::wstring(L"Einrichtung \U0001F5A5"), 0x40),
        1);
    const auto boxes = testing::shownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Schlie\xc3\x9f"
                             "en Sie alle Programme \xe2\x80\x93 f\xc3\xbcr Setup");
    EXPECT_EQ(boxes[0].caption, "Einrichtung \xf0\x9f\x96\xa5");
    EXPECT_EQ(boxes[0].style, 0x40u);
    testing::clearMessageBoxes();
}

} // namespace
} // namespace vx::os

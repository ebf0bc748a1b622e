/*
 * Checks how setup texts are chosen, filled in and shown: strings come from in-memory resources by
 * number and language, the product name replaces their insert, and the results go to message
 * boxes, a web address or the progress window. A scripted environment records the boxes and the
 * progress window instead of showing them, so the tests call a function with a context and then
 * read the record. The language and the quiet flag are part of that context.
 */
#include "setup/app/ui/SetupMessages.h"
#include "setup/app/tests/SetupWorld.h"

#include <gtest/gtest.h>

namespace vx::app::setupInstall {
namespace {

// The patterns follow the insert syntax of Windows messages. There is one insert, so %2 and %10
// ask for something absent; %10 is the tenth insert, not the first followed by a zero. Such a
// pattern, or a lone % at the end, gives an empty text instead of a partly filled one.
TEST(SetupMessages, FormattingPutsTheProductNameForItsInsert) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"Install %1 software", L"Install Ribbex software"},
        {L"%1!s! and %%1", L"Ribbex and %1"},
        {L"a%nb", L"a\r\nb"},
        {L"cut%0 here", L"cut"},
        {L"needs %2", L""},
        {L"ends in %", L""},
        {L"%10", L""},
    };
    for (const auto& [pattern, result] : cases)
        EXPECT_EQ(formatString(pattern, L"Ribbex"), result) << sys::toNarrow(pattern);
}

TEST(SetupMessages, StringsFallBackToThePrimaryLanguageThenToNeutral) {
    const test::MemoryResources resources;
    EXPECT_EQ(loadStringEx(resources, 34, L"x", 0x0407),
              L"Vextrel Software f\u00fcr %1 wird installiert");
    // There is no string for 0x0413, so the neutral English one is used. The caller's fallback
    // text comes into play only when no language has the string, as with number 35 below.
    EXPECT_EQ(loadStringEx(resources, 34, L"x", 0x0413), L"Installing Vextrel Software for %1");
    EXPECT_EQ(loadStringEx(resources, 35, L"fallback", 0x0407), L"fallback");
    EXPECT_EQ(loadString(resources, 3), L"");
}

class SetupMessagesTest : public ::testing::Test {
protected:
    test::MemoryResources resources_;
    test::ScriptedEnvironment environment_;
    MUPLogger updateLog_;
};

TEST_F(SetupMessagesTest, ReportsShowABoxUnlessQuietAndAlwaysReachTheUpdateLog) {
    for (const bool quiet : {false, true}) {
        // Both passes share one environment. Without this the boxes of the first pass would still
        // be there when the quiet pass expects none.
        environment_.boxes.clear();
        const SetupContext context{environment_, resources_, updateLog_, quiet, 0x0409};
        reportNotAdministrator(context);
        reportUnsupportedSystem(context);
        reportUpToDate(context, L"Vextrel Graphics");
        if (quiet) {
            EXPECT_TRUE(environment_.boxes.empty());
            continue;
        }
        // Has to be fatal, since the checks below index the three boxes directly.
        ASSERT_EQ(environment_.boxes.size(), 3u);
        EXPECT_EQ(environment_.boxes[0].text,
                  L"Installing Vextrel Graphics requires Administrator privileges.  Please log "
                  L"on as an Administrator to proceed with the installation.");
        EXPECT_EQ(environment_.boxes[0].caption, L"Install Vextrel Software for Vextrel Graphics");
        EXPECT_EQ(environment_.boxes[0].style, 0x10u);
        EXPECT_EQ(environment_.boxes[1].text,
                  L"Vextrel Graphics cannot be installed on this operating system.");
        EXPECT_EQ(environment_.boxes[2].text,
                  L"Vextrel Software for Vextrel Graphics is already up to date");
        EXPECT_EQ(environment_.boxes[2].style, 0x40u);
    }
}

TEST_F(SetupMessagesTest, TheInstallCompletePageNamesVersionProductAndAdapters) {
    const SetupContext context{environment_, resources_, updateLog_, false, 0x0409};
    // Without matching devices the address has no pid part at all.
    EXPECT_EQ(installCompleteUrl(context), L"https://www.vextrel.com/support/installcomplete.php?"
                                           L"version=8.0.693.0&productId=23");
    // Of these six only two numbers remain. 4020 appears twice but is listed once, and 0003
    // matches despite its lower case and loses its leading zeros. The other vendors and the empty
    // product number are dropped, and the result is ordered, so 3 comes before 4020 although it
    // was found later.
    environment_.devices = {L"USB\\VID_2E7A&PID_4020\\5&1", L"usb\\vid_2e7a&pid_0003&mi_00",
                            L"USB\\VID_2E7A&PID_4020\\7",   L"USB\\VID_0BDA&PID_1234\\1",
                            L"USB\\VID_2E7A&PID_\\1",       L"USB\\VID_1D5C&PID_5555\\1"};
    const std::wstring url = installCompleteUrl(context);
    EXPECT_EQ(url.substr(url.find(L"installcomplete.php")),
              L"installcomplete.php?version=8.0.693.0&productId=23&pid=3,4020");
    // Missing properties give an empty version text, while properties that are present with empty
    // fields give 0.0.0.0.
    resources_.properties.reset();
    EXPECT_EQ(productVersionText(resources_), L"");
    resources_.properties = test::propertiesBytes({true, {}, false, {}, {}});
    EXPECT_EQ(productVersionText(resources_), L"0.0.0.0");
}

TEST_F(SetupMessagesTest, TheProgressWindowShowsTheInstallingTextInTheUsersLanguage) {
    const SetupContext german{environment_, resources_, updateLog_, false, 0x0407};
    makeProgress(german);
    EXPECT_EQ(environment_.progress.title, L"Vextrel Graphics");
    EXPECT_EQ(environment_.progress.text,
              L"Vextrel Software f\u00fcr Vextrel Graphics wird installiert");
    // The second context uses the same environment, so its call replaces the German text recorded
    // before.
    const SetupContext dutch{environment_, resources_, updateLog_, false, 0x0413};
    makeProgress(dutch);
    EXPECT_EQ(environment_.progress.text, L"Installing Vextrel Software for Vextrel Graphics");
}

} // namespace
} // namespace vx::app::setupInstall

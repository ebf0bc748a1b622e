/*
 * Checks the default behaviour that a plug-and-play client inherits from its base class. A small
 * client registers two interface classes and overrides only the arrival handler; the tests then
 * look at its entry list and send it events through the client interface. Events it does not
 * handle must be recorded as assertion failures without changing the client or blocking a removal.
 */
#include "core/sys/assert/AssertRecorder.h"
#include "core/sys/win32/pnpeventmanager/BasePnPEventClient.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

namespace vx::sys {
namespace {

constexpr GUID usbDevices = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
constexpr GUID monitors = {
    0xE6F07B5F, 0xEE97, 0x4A90, {0xB0, 0x76, 0x33, 0xF5, 0x7B, 0xF4, 0xEA, 0xA7}};

// Wants arrivals of USB devices and every event of monitors; handles arrivals only.
class ArrivalClient : public BasePnPEventClient {
public:
    // The order of these calls is the order in which interfaceGuids returns the entries.
    ArrivalClient() {
        addInterface(usbDevices, PnPArrival);
        addInterface(monitors, PnPAllEvents);
    }
    void onArrival(const GUID&, const std::string& path) override { arrived = path; }
    std::string arrived;
};

TEST(BasePnPEventClient, ReturnsItsEntriesInOrderAsACopy) {
    ArrivalClient client;
    std::vector<PnPInterfaceEntry> entries = client.interfaceGuids();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].interfaceGuid, usbDevices);
    EXPECT_EQ(entries[0].events, 1u);
    EXPECT_EQ(entries[1].interfaceGuid, monitors);
    // The events are a bit mask: arrival alone is 1, and all events together are 7.
    EXPECT_EQ(entries[1].events, 7u);
    EXPECT_NE(entries[0].interfaceGuid, entries[1].interfaceGuid);
    // Clearing the returned vector must not touch the client's own list.
    entries.clear();
    EXPECT_EQ(client.interfaceGuids().size(), 2u);
}

TEST(BasePnPEventClient, HandlersNotOverriddenAreReportedAllowRemovalAndChangeNothing) {
    const os::testing::ScopedSystemRoot root;
    // Must exist before the first event, since the failures are read back from it at the end.
    vx::sys::assertion::AssertRecorder asserts;
    const GUID unasked = {
        0x4D36E96E, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
    ArrivalClient client;
    IPnPEventClient& asClient = client;
    asClient.onArrival(usbDevices, "\\\\?\\USB#VID_17E9");
    EXPECT_EQ(client.arrived, "\\\\?\\USB#VID_17E9");
    EXPECT_EQ(asserts.count(), 0u);
    asClient.onRemoval(monitors, "\\\\?\\DISPLAY#1");
    // A query that no handler answers is allowed, so an incomplete client cannot hold up a
    // removal, even for a class it never asked for.
    EXPECT_TRUE(asClient.onQueryRemove(monitors, "\\\\?\\DISPLAY#1"));
    EXPECT_TRUE(asClient.onQueryRemove(usbDevices, "\\\\?\\USB#VID_17E9"));
    EXPECT_TRUE(asClient.onQueryRemove(unasked, "\\\\?\\DISPLAY#2"));
    asClient.onRemoval(unasked, "\\\\?\\DISPLAY#2");
    EXPECT_EQ(client.arrived, "\\\\?\\USB#VID_17E9");
    // Line 144 for a class the client asked for, 148 for any other.
    const std::uint32_t lines[] = {144, 144, 144, 148, 148};
    // The five entries follow the order of the five unhandled calls; the overridden arrival added
    // none.
    const auto failures = asserts.failures();
    ASSERT_EQ(failures.size(), 5u);
    for (std::size_t i = 0; i < failures.size(); ++i) {
        EXPECT_EQ(failures[i].expression, "false") << i;
        EXPECT_EQ(failures[i].file, "pnpeventmanager") << i;
        EXPECT_EQ(failures[i].line, lines[i]) << i;
    }
}

} // namespace
} // namespace vx::sys

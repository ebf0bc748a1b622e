#include "core/sys/win32/pnpeventmanager/BasePnPEventClient.h"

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
    EXPECT_EQ(entries[1].events, 7u);
    EXPECT_NE(entries[0].interfaceGuid, entries[1].interfaceGuid);
    entries.clear();
    EXPECT_EQ(client.interfaceGuids().size(), 2u);
}

TEST(BasePnPEventClient, HandlersNotOverriddenAllowRemovalAndChangeNothing) {
    ArrivalClient client;
    IPnPEventClient& asClient = client;
    asClient.onArrival(usbDevices, "\\\\?\\USB#VID_17E9");
    EXPECT_EQ(client.arrived, "\\\\?\\USB#VID_17E9");
    asClient.onRemoval(monitors, "\\\\?\\DISPLAY#1");
    EXPECT_TRUE(asClient.onQueryRemove(monitors, "\\\\?\\DISPLAY#1"));
    EXPECT_TRUE(asClient.onQueryRemove(usbDevices, "\\\\?\\USB#VID_17E9"));
    EXPECT_EQ(client.arrived, "\\\\?\\USB#VID_17E9");
}

} // namespace
} // namespace vx::sys

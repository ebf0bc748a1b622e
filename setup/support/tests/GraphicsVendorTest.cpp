/*
 * Tries the vendor checks and the NVIDIA profile removal on made-up machines. The checker gets a
 * list of adapters with chosen instance ids and driver versions from a reader that answers from
 * memory, and its three yes-or-no answers are compared with a table. The profile cases fill a
 * model of the NVIDIA library with profile names, ask for one to be deleted, then look at the
 * profiles left and at the calls recorded. That model outlives a single test, so the fixture fills
 * it beforehand and empties it afterwards.
 */
#include "setup/support/cleaner/IhvGraphicsChecker.h"
#include "setup/support/cleaner/NvidiaApi.h"

#include "os/NvApiTesting.h"

#include <gtest/gtest.h>

namespace vx::sys::install {
namespace {

// Gives the checker the adapters passed at construction and answers the USB and child queries with
// empty lists, so that nothing but the display adapters can sway the result.
class FixedAdapters : public win32::IDevicesReader {
public:
    explicit FixedAdapters(std::vector<win32::DeviceRecord> adapters) : adapters_(adapters) {}
    std::vector<win32::DeviceRecord> readDisplayAdapters() override { return adapters_; }
    std::vector<win32::DeviceRecord> readUsbDevices() override { return {}; }
    std::vector<std::wstring> readUsbHardwareIds() override { return {}; }
    std::vector<std::wstring> readChildHardwareIds(const std::wstring&) override { return {}; }

private:
    std::vector<win32::DeviceRecord> adapters_;
};

win32::DeviceRecord adapter(const std::string& id, PackedVersion version) {
    win32::DeviceRecord record;
    record.instanceId = id;
    record.driverVersion = version;
    return record;
}

TEST(IhvGraphicsChecker, AnswersFromTheAdaptersReadAtTheStart) {
    // Version 10.18.15.4204 is the exact one and so also meets the minimum; 8.15.10.2280 falls
    // below it, and 27.20.100.9168 meets only the minimum. In the last row the AMD id contains
    // DEV_8086 and carries the exact version, yet both Intel answers are false: the vendor part
    // decides, not 8086 anywhere in the id.
    struct Case {
        const char* what;
        std::vector<win32::DeviceRecord> adapters;
        bool exact;
        bool minimum;
        bool multiple;
    } cases[] = {
        {"none", {}, false, false, false},
        {"Intel exact",
         {adapter("PCI\\VEN_8086&DEV_5912\\3", PackedVersion(10, 18, 15, 4204))},
         true,
         true,
         false},
        {"Intel below the minimum",
         {adapter("PCI\\VEN_8086&DEV_5912\\3", PackedVersion(8, 15, 10, 2280))},
         false,
         false,
         false},
        {"Intel newer",
         {adapter("PCI\\VEN_8086&DEV_5912\\3", PackedVersion(27, 20, 100, 9168))},
         false,
         true,
         false},
        {"AMD and NVIDIA",
         {adapter("PCI\\VEN_1002&DEV_8086\\1", PackedVersion(10, 18, 15, 4204)),
          adapter("PCI\\VEN_10DE&DEV_1C82\\2", PackedVersion(27, 21, 14, 5751))},
         false,
         false,
         true},
    };
    for (const Case& c : cases) {
        FixedAdapters reader(c.adapters);
        const compatibility::IhvGraphicsChecker checker(reader);
        EXPECT_EQ(checker.hasIntelDriverOfExactVersion(), c.exact) << c.what;
        EXPECT_EQ(checker.hasIntelDriverAtLeastMinimum(), c.minimum) << c.what;
        EXPECT_EQ(checker.hasMultipleAdapters(), c.multiple) << c.what;
    }
}

class NvidiaProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!os::testing::setNvApiProfiles({u"VextrelUserAgent.exe", u"game.exe"}))
            GTEST_SKIP() << "no model of the NVIDIA kit on this backend";
    }
    void TearDown() override { os::testing::setNvApiProfiles({}); }
};

TEST_F(NvidiaProfileTest, DeletesTheProfileAndSavesTheSettings) {
    NvidiaApi::deleteProfile(L"VextrelUserAgent.exe");
    // The second profile from SetUp must survive, which shows that only the named one is removed.
    EXPECT_EQ(os::testing::nvApiProfiles(), std::vector<std::u16string>{u"game.exe"});
}

TEST_F(NvidiaProfileTest, AMissingProfileOrAFailedLoadStillClosesTheSession) {
    // A search that finds nothing goes on to save and to destroy the session; no delete call
    // appears between them.
    const std::vector<std::string> missing = {
        "NvAPI_Initialize",       "NvAPI_DRS_CreateSession",
        "NvAPI_DRS_LoadSettings", "NvAPI_DRS_FindProfileByName",
        "NvAPI_DRS_SaveSettings", "NvAPI_DRS_DestroySession"};
    NvidiaApi::deleteProfile(L"other.exe");
    EXPECT_EQ(os::testing::nvApiCalls(), missing);

    os::testing::setNvApiProfiles({u"VextrelUserAgent.exe"});
    // The session is already open when the load fails, so it must still be destroyed, and the
    // profile must stay.
    os::testing::failNvApiCall("NvAPI_DRS_LoadSettings", -1);
    NvidiaApi::deleteProfile(L"VextrelUserAgent.exe");
    EXPECT_EQ(os::testing::nvApiCalls().back(), "NvAPI_DRS_DestroySession");
    EXPECT_EQ(os::testing::nvApiProfiles(), std::vector<std::u16string>{u"VextrelUserAgent.exe"});

    // Filling the model must also start a new call record, because the check below expects a
    // single call.
    os::testing::setNvApiProfiles({u"VextrelUserAgent.exe"});
    // Initialization comes before any session exists, so its failure ends the work with nothing to
    // close.
    os::testing::failNvApiCall("NvAPI_Initialize", -2);
    NvidiaApi::deleteProfile(L"VextrelUserAgent.exe");
    EXPECT_EQ(os::testing::nvApiCalls(), std::vector<std::string>{"NvAPI_Initialize"});

    os::testing::setNvApiProfiles({});
    // A name this long is turned down before the library is touched: not even the initializing
    // call is recorded.
    NvidiaApi::deleteProfile(std::wstring(2048, L'x'));
    EXPECT_TRUE(os::testing::nvApiCalls().empty());
}

} // namespace
} // namespace vx::sys::install

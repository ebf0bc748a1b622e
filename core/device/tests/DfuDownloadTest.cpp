// The DFU interface against the simulated adapter in DFU mode: the probe, the identity, and the
// download's requests, block sizes, retries and waits.
#include "core/device/firmware/DfuDescriptors.h"
#include "core/device/firmware/DfuInterface.h"
#include "core/device/tests/PexaPackage.h"
#include "core/sys/tests/TickClocks.h"
#include "tools/nazosim/DfuAdapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace vx::nazo::vx3::libfirmwareupdater {
namespace {

using nazosim::DeviceListBus;
using nazosim::DfuAdapter;
using nazosim::DfuDescription;
using nazosim::DfuRequest;

// Milliseconds that pass only when the download sleeps, so waits cost no real time.
class SteppedClock : public sys::test::MillisecondTicks {
public:
    std::int64_t now() const override { return now_; }
    // The overridden method is const, hence the mutable fields. Time moves by exactly what is
    // asked: two sleeps of 256 take now() from 0 to 512.
    void sleep(std::int32_t milliseconds) const override {
        sleeps.push_back(milliseconds);
        now_ += milliseconds;
    }

    mutable std::vector<std::int32_t> sleeps;

private:
    mutable std::int64_t now_ = 0;
};

// Each entry is {elapsed, remaining} in milliseconds, so the tests read `second` as the time still
// expected.
struct RecordedProgress : ProgressTracker {
    void progress(std::uint64_t elapsedMs, std::uint64_t remainingMs) override {
        reports.emplace_back(elapsedMs, remainingMs);
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
};

// Members are constructed in declaration order: the bus lists the adapter's device, and `dfu`
// receives the bus and the clock, so all three must stay declared above it.
struct DfuWorld {
    explicit DfuWorld(DfuDescription description = {})
        : adapter(std::move(description)), bus({adapter.device()}),
          dfu(adapter.device()->connectionName(), bus, clock) {}

    // Clears the text of an earlier download so that tests can compare the whole string. Progress
    // reports are not cleared and add up over several calls.
    bool download(const std::vector<std::uint8_t>& package) {
        messages.str("");
        return dfu.download(package, messages, progress);
    }

    DfuAdapter adapter;
    DeviceListBus bus;
    SteppedClock clock;
    DfuInterface dfu;
    std::ostringstream messages;
    RecordedProgress progress;
};

// Byte i is i * 31 + 7 modulo 256, giving 7, 38, 69 and so on. The pattern repeats every 256
// bytes, so full 4096-byte blocks look alike and their order shows in the block numbers of the
// requests, not in the content.
std::vector<std::uint8_t> bytesOfSize(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return bytes;
}

// The index is compared with a fixed 1, so each use also checks that the request went to interface
// 1.
bool sameRequest(const DfuRequest& r, std::uint8_t type, std::uint8_t request, std::uint16_t value,
                 std::uint16_t length, std::uint32_t timeout) {
    return r.requestType == type && r.request == request && r.value == value && r.index == 1 &&
           r.length == length && r.timeoutMs == timeout;
}

TEST(DfuInterface, FindsTheAdapterAndReadsItsIdentity) {
    DfuDescription description;
    description.running = {2, 1, 0};
    description.earliest = {1, 5, 0};
    description.firmwareId = "ABCD";
    DfuWorld world(description);
    ASSERT_TRUE(world.dfu.isPresent());
    EXPECT_EQ(world.dfu.productName(), L"Simulated Adapter");
    const FirmwareIdentity identity = world.dfu.firmwareIdentity();
    EXPECT_EQ(identity.status, 0);
    EXPECT_EQ(identity.version, (sys::VersionTriple{2, 1, 0}));
    EXPECT_EQ(identity.earliestVersion, (sys::VersionTriple{1, 5, 0}));
    EXPECT_EQ(firmwareIdText(identity.firmwareId), "ABCD");
    (void)world.dfu.firmwareIdentity(); // read once, then reused
    // The presence check, the product name and two identity reads together leave one recorded
    // request: a vendor request to the interface for 16 bytes, with a 5 second limit.
    const auto requests = world.adapter.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(sameRequest(requests[0], 0xC1, 0xFE, 0, 16, 5000));
}

TEST(DfuInterface, AFailedIdentityRequestFallsBackToTheIdentityDescriptor) {
    DfuDescription description;
    description.running = {3, 0, 1};
    DfuWorld world(description);
    // Only the request fails; the descriptor is still readable. The status stays 0, so a caller
    // sees the same result whichever source answered.
    world.adapter.failIdentityRequest();
    const FirmwareIdentity identity = world.dfu.firmwareIdentity();
    EXPECT_EQ(identity.status, 0);
    EXPECT_EQ(identity.version, (sys::VersionTriple{3, 0, 1}));
}

TEST(DfuInterface, IdentityBlockStatuses) {
    // Sixteen bytes: the block's own length, the type 0x40, version 2.1.0, earliest version 1.5.0,
    // the four identifier characters at offsets 8 to 11, then zeros. Each variant below changes
    // one thing, so its status can be tied to a single rule.
    const std::vector<std::uint8_t> good = {16,  0x40, 2,   1,   0, 1, 5, 0,
                                            'A', 'B',  'C', 'D', 0, 0, 0, 0};
    auto length17 = good;
    length17[0] = 17;
    auto longer = good;
    longer.push_back(0);
    auto unprintable = good;
    unprintable[9] = 0x07;
    auto wrongType = good;
    wrongType[1] = 0x41;
    const std::pair<std::vector<std::uint8_t>, std::int32_t> cases[] = {
        {good, 0},
        {{}, IdentityStatus::NoBytes},
        {std::vector<std::uint8_t>(good.begin(), good.begin() + 15), IdentityStatus::TooShort},
        {longer, IdentityStatus::Malformed}, // its length byte no longer matches
        {length17, IdentityStatus::Malformed},
        {unprintable, IdentityStatus::Malformed},
        {wrongType, IdentityStatus::Malformed},
    };
    for (const auto& [bytes, status] : cases)
        EXPECT_EQ(parseIdentityBlock(bytes).status, status) << bytes.size();
    // Seventeen bytes that also say 17 are consistent, only longer than the known layout, and get
    // a status of their own. The same bytes still saying 16 counted as malformed above.
    auto longerMatching = longer;
    longerMatching[0] = 17;
    EXPECT_EQ(parseIdentityBlock(longerMatching).status, IdentityStatus::Longer);
}

TEST(DfuInterface, AnAdapterWithoutIdentityDescriptorOrOfAnotherNameIsNotTaken) {
    DfuDescription description;
    description.identityDescriptor = false;
    DfuWorld world(description);
    EXPECT_FALSE(world.dfu.isPresent());
    EXPECT_FALSE(world.download(bytesOfSize(100)));
    EXPECT_EQ(world.messages.str(), "Device could not be found\n");

    // A second, separate setup: this adapter does have its identity descriptor, so the first check
    // below can fail only because of the name asked for.
    DfuAdapter other{DfuDescription{}};
    DeviceListBus bus({other.device()});
    SteppedClock clock;
    EXPECT_FALSE(DfuInterface("USB_0110-SOMEONEELSE", bus, clock).isPresent());
    EXPECT_TRUE(DfuInterface("", bus, clock).isPresent());
}

TEST(DfuInterface, SendsAPackageInBlocksEachFollowedByAStatusRequest) {
    DfuWorld world;
    const auto package = bytesOfSize(10000);
    ASSERT_TRUE(world.download(package)) << world.messages.str();
    EXPECT_EQ(world.messages.str(), "Block size = 4096\nFirmware sent");
    EXPECT_EQ(world.adapter.blockSizes(), (std::vector<std::size_t>{4096, 4096, 1808}));
    EXPECT_EQ(world.adapter.received(), package);
    const auto r = world.adapter.requests();
    // One detach request, a block and a status request for each of the three blocks, and a closing
    // zero-length block make 1 + 3 * 2 + 1 = 8. The value field numbers the blocks 0, 1, 2, and
    // the closing request uses 0 again. In USB DFU terms, request 0 is detach, 1 is download and 3
    // is get status.
    ASSERT_EQ(r.size(), 8u);
    EXPECT_TRUE(sameRequest(r[0], 0x21, 0, 100, 0, 1000));
    EXPECT_TRUE(sameRequest(r[1], 0x21, 1, 0, 4096, 1000));
    EXPECT_TRUE(sameRequest(r[2], 0xA1, 3, 0, 6, 1000));
    EXPECT_TRUE(sameRequest(r[3], 0x21, 1, 1, 4096, 1000));
    EXPECT_TRUE(sameRequest(r[5], 0x21, 1, 2, 1808, 1000));
    EXPECT_TRUE(sameRequest(r[6], 0xA1, 3, 0, 6, 1000));
    EXPECT_TRUE(sameRequest(r[7], 0x21, 1, 0, 0, 1000));
    // One report follows each block, and the last one says that no time remains.
    ASSERT_EQ(world.progress.reports.size(), 3u);
    EXPECT_EQ(world.progress.reports.back().second, 0u);
}

TEST(DfuInterface, ReportsItsStepsToTheObserver) {
    struct Steps : ITestUsb {
        void step(int phase) override { seen.push_back(phase); }
        std::vector<int> seen;
    };
    // Each step appears once per download, however many blocks repeat it. Steps 8, 9 and 10 are
    // seen only in the second case, where more than 64 KiB is sent.
    struct Case {
        std::uint16_t transferSize;
        std::size_t packageSize;
        std::vector<int> steps;
    } cases[] = {
        // Blocks 0 to 2; 64 KiB is not reached.
        {4096, 10000, {1, 2, 3, 4, 5, 6, 7, 11, 12, 13}},
        // Blocks 0 to 6 of 16 KiB: 64 KiB turns over between blocks 3 and 4.
        {16384, 100000, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
    };
    for (const Case& c : cases) {
        DfuDescription description;
        description.transferSize = c.transferSize;
        DfuWorld world(description);
        Steps steps;
        EXPECT_TRUE(
            world.dfu.download(bytesOfSize(c.packageSize), world.messages, world.progress, steps));
        EXPECT_EQ(steps.seen, c.steps) << c.transferSize;
    }
}

TEST(DfuInterface, AnEmptyPackageSendsOnlyTheEndRequest) {
    DfuWorld world;
    ASSERT_TRUE(world.download({}));
    const auto r = world.adapter.requests();
    // The first request is the detach, as with any package; with no bytes there is no numbered
    // data block and no status request, only the zero-length block that ends the transfer.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(sameRequest(r[1], 0x21, 1, 0, 0, 1000));
}

TEST(DfuInterface, ARejectedLargeBlockIsSentAgainAtTheSmallerSize) {
    DfuDescription description;
    description.transferSize = 8192;
    DfuWorld world(description);
    world.adapter.rejectBlocksAbove(4096);
    const auto package = bytesOfSize(10000);
    ASSERT_TRUE(world.download(package));
    EXPECT_EQ(world.messages.str(), "Block size = 8192\n"
                                    "Failed to download data with block size : 8192\n"
                                    "Reducing block size to: 4096\n"
                                    "Firmware sent");
    const auto r = world.adapter.requests();
    // Both requests carry block number 0: a rejected block is sent again under its own number, not
    // the next one. The rest then follows at 4096 bytes, and the adapter ends up with the whole
    // package.
    EXPECT_TRUE(sameRequest(r[1], 0x21, 1, 0, 8192, 1000));
    EXPECT_TRUE(sameRequest(r[2], 0x21, 1, 0, 4096, 1000));
    EXPECT_EQ(world.adapter.received(), package);
}

TEST(DfuInterface, APackageTooLongForTheBlockNumbersAtTheSmallerSizeIsRefused) {
    DfuDescription description;
    description.transferSize = 8192;
    DfuWorld world(description);
    world.adapter.rejectBlocksAbove(4096);
    // 32769 blocks of 8192 bytes, but 65537 of 4096: the last block number would wrap to 0.
    const std::vector<std::uint8_t> package(std::size_t{65536} * 4096 + 1, 0x5A);
    EXPECT_FALSE(world.download(package));
    EXPECT_EQ(world.adapter.downloads(), 0);
    const auto r = world.adapter.requests();
    // Attempts at 8192 bytes are allowed here. The point is that the block count is checked again
    // on reducing the size, before anything goes out at 4096 bytes.
    EXPECT_TRUE(std::none_of(r.begin(), r.end(), [](const DfuRequest& request) {
        return request.request == 1 && request.length == 4096;
    })) << "a block was sent at 4096 bytes";
}

TEST(DfuInterface, ABlockRejectedAtTheSmallSizeEndsTheDownload) {
    DfuWorld world;
    // The download starts at 4096 bytes, the size the larger blocks fall back to, so a rejection
    // here is final. One progress report with nothing remaining is still made, which lets an
    // observer finish its display.
    world.adapter.rejectBlocksAbove(1000);
    EXPECT_FALSE(world.download(bytesOfSize(5000)));
    EXPECT_EQ(world.messages.str(), "Block size = 4096\nFailed to download data to the device: \n");
    ASSERT_EQ(world.progress.reports.size(), 1u);
    EXPECT_EQ(world.progress.reports[0].second, 0u);
}

TEST(DfuInterface, WaitsAsLongAsABusyAdapterAsks) {
    DfuWorld world;
    world.adapter.busyAfterEachBlock(2, 256);
    ASSERT_TRUE(world.download(bytesOfSize(5000)));
    // 5000 bytes make two blocks, 4096 and 904, and each is followed by two busy replies of 256
    // ms: four sleeps. The first report shows 512 ms elapsed, so it is made after the waiting for
    // block 0.
    EXPECT_EQ(world.clock.sleeps, (std::vector<std::int32_t>{256, 256, 256, 256}));
    EXPECT_EQ(world.progress.reports.front().first, 512u);
}

TEST(DfuInterface, AnAdapterBusyForHoursIsGivenUpWithoutWaiting) {
    DfuWorld world;
    world.adapter.busyAfterEachBlock(1000, 0xFFFFFF); // about 4.6 hours a reply
    EXPECT_FALSE(world.download(bytesOfSize(5000)));
    // A single requested wait beyond the budget is refused before sleeping, so the clock is never
    // asked to wait at all.
    EXPECT_TRUE(world.clock.sleeps.empty());
    EXPECT_NE(world.messages.str().find("Failed to get the status from the device after block 0"),
              std::string::npos);

    DfuWorld many;
    // Here each wait is short, one second, but up to 1000 follow a block. The sum over the whole
    // download has to stay within the budget, so checking each reply alone would not be enough.
    many.adapter.busyAfterEachBlock(1000, 1000);
    EXPECT_FALSE(many.download(bytesOfSize(5000)));
    std::int64_t slept = 0;
    for (const auto ms : many.clock.sleeps)
        slept += ms;
    EXPECT_LE(slept, static_cast<std::int64_t>(DfuInterface::BusyBudgetMs));
}

TEST(DfuInterface, AnErrorStateEndsTheDownload) {
    DfuWorld world;
    // State 10 is the error state of the USB DFU standard. It ends the download at the first
    // status request, with the same message as an adapter that stays busy too long.
    world.adapter.answerState(10);
    EXPECT_FALSE(world.download(bytesOfSize(5000)));
    EXPECT_EQ(world.messages.str(),
              "Block size = 4096\nFailed to get the status from the device after block 0\n");
}

TEST(DfuInterface, AfterADownloadTheAdapterRunsThePackage) {
    DfuWorld world;
    const auto package =
        test::pexaPackage({test::identifierRecord("PEXA0001"), test::versionRecord(1, 4, 2)}, 9000);
    // The version expected afterwards, 1.4.2, comes from the version record inside the package, so
    // this covers the way from package content to the running firmware and not just the transfer
    // of bytes.
    ASSERT_TRUE(world.download(package));
    EXPECT_EQ(world.adapter.running(), (sys::VersionTriple{1, 4, 2}));
}

} // namespace
} // namespace vx::nazo::vx3::libfirmwareupdater

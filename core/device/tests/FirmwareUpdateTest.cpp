// Choosing a package from the firmware folder and bringing an adapter to it: the verdicts, the
// machine's rules (folder, downgrades), the attempt limits and a full update against the
// simulated adapter in DFU mode.
#include "core/device/firmware/DfuInterface.h"
#include "core/device/firmware/FirmwareCompatibilityEnforcerImpl.h"
#include "core/device/firmware/FirmwareFileAccess.h"
#include "core/device/firmware/PexaFirmwareReader.h"
#include "core/device/tests/PackageFolder.h"
#include "core/device/tests/PexaPackage.h"
#include "core/sys/tests/TickClocks.h"
#include "core/sys/text/StringUtils.h"
#include "tools/nazosim/DfuAdapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

namespace vx::nazo::vx3::device {
namespace {

using libfirmwareupdater::DfuInterface;
using libfirmwareupdater::FindAllFirmwareFilesImpl;
using libfirmwareupdater::FindBestFirmwareForPexaImpl;
using libfirmwareupdater::FirmwareIdentity;
using libfirmwareupdater::FirmwarePackage;
using libfirmwareupdater::IDfuInterface;
using libfirmwareupdater::PexaFirmwareReader;
using libfirmwareupdater::ProgressTracker;
using libfirmwareupdater::VersionDifference;
using libfirmwareupdater::test::PackageFolder;
using libfirmwareupdater::test::WatchedReader;
using nazosim::DeviceListBus;
using nazosim::DfuAdapter;
using nazosim::DfuDescription;

// Scans real folders with the real reader but accepts every path, so the verdicts depend on the
// packages alone.
FindBestFirmwareForPexaImpl finder() {
    return FindBestFirmwareForPexaImpl(std::make_unique<FindAllFirmwareFilesImpl>(),
                                       std::make_unique<PexaFirmwareReader>(),
                                       [](const std::wstring&) { return true; });
}

// Copies the identifier to the front of the array and leaves the rest as constructed. The copy has
// no bounds check, so an identifier must not be longer than the array.
FirmwareIdentity adapterIdentity(sys::VersionTriple running, sys::VersionTriple earliest,
                                 const std::string& id = "PEXA0001") {
    FirmwareIdentity identity;
    identity.version = running;
    identity.earliestVersion = earliest;
    std::copy(id.begin(), id.end(), identity.firmwareId.begin());
    return identity;
}

TEST(FirmwarePackages, TheNewestPackageOfTheAdaptersIdentifierIsCompared) {
    PackageFolder folder;
    folder.add("a.spkg", "PEXA0001", {1, 2, 3});
    folder.add("b.spkg", "PEXA0001", {1, 2, 10});
    folder.add("c.spkg", "OTHER", {9, 0, 0});
    folder.add("d.txt", "PEXA0001", {8, 0, 0});
    // The package compared is 1.2.10 each time. Against a running 2.0.0 it is older; with an
    // earliest version of 1.2.0 it is still handed out, while with 1.5.0 it falls below what the
    // device accepts. Here sent means that the finder hands over path and bytes; whether a
    // downgrade is really flashed is decided later by the enforcer and its policy.
    struct Case {
        sys::VersionTriple running, earliest;
        VersionDifference verdict;
        bool sent;
    } cases[] = {
        {{1, 0, 0}, {1, 0, 0}, VersionDifference::NewerThanCurrent, true},
        {{1, 2, 10}, {1, 0, 0}, VersionDifference::MatchesCurrent, false},
        {{2, 0, 0}, {1, 2, 0}, VersionDifference::OlderThanCurrent, true},
        {{2, 0, 0}, {1, 5, 0}, VersionDifference::TooEarlyForDevice, false},
    };
    auto best = finder();
    for (const Case& c : cases) {
        // The outputs start with leftovers, so a verdict that hands out no package must also clear
        // the path and the version. Otherwise a caller could act on the result of an earlier
        // search.
        std::wstring path = L"stale";
        FirmwarePackage package{{1, 2, 3}, {}};
        EXPECT_EQ(best.findBestFor(folder.folder(), adapterIdentity(c.running, c.earliest), path,
                                   package),
                  c.verdict);
        EXPECT_EQ(path, c.sent ? folder.pathOf("b.spkg") : L"");
        EXPECT_EQ(package.bytes.empty(), !c.sent);
        EXPECT_EQ(package.identity.version,
                  (c.sent ? sys::VersionTriple{1, 2, 10} : sys::VersionTriple{}));
    }
    std::wstring path;
    FirmwarePackage package;
    EXPECT_EQ(best.findBestFor(folder.folder(), adapterIdentity({1, 0, 0}, {1, 0, 0}, "NOBODY"),
                               path, package),
              VersionDifference::Unknowable);
    FirmwareIdentity unreadable = adapterIdentity({1, 0, 0}, {1, 0, 0});
    // A nonzero status marks an identity that could not be read. The verdict must be Unknowable
    // although identifier and version would match a package.
    unreadable.status = 2;
    EXPECT_EQ(best.findBestFor(folder.folder(), unreadable, path, package),
              VersionDifference::Unknowable);
    // findNewest does not look at the identifier, so here the 9.0.0 package of the other model
    // comes first.
    EXPECT_EQ(best.findNewest(folder.folder(), path).version, (sys::VersionTriple{9, 0, 0}));
    EXPECT_EQ(path, folder.pathOf("c.spkg"));
}

TEST(FirmwarePackages, AnEmptyFolderSettingFindsNothing) {
    auto best = finder();
    std::wstring path;
    // Status 1 reports that no package was found; the empty folder name must not be taken as the
    // current directory.
    EXPECT_EQ(best.findNewest(L"", path).status, 1);
    FirmwarePackage package;
    EXPECT_EQ(best.findBestFor(L"", adapterIdentity({1, 0, 0}, {1, 0, 0}), path, package),
              VersionDifference::Unknowable);
}

// Keeps the kinds in order of arrival, so a test can compare the whole sequence and notice an
// extra event as well as a missing one.
struct RecordedEvents : sys::EventTemplate<FirmwareUpdatingEvent>::Handler {
    void handle(const sys::EventTemplate<FirmwareUpdatingEvent>::Source*,
                const FirmwareUpdatingEvent& event) override {
        kinds.push_back(event.kind);
    }
    std::vector<std::int32_t> kinds;
};

// Hands back a plain pointer to the reader, taken before ownership moves into the finder. The
// pointer is valid only as long as the finder lives, and the log is passed on to the reader, so it
// has to outlive the finder too.
std::unique_ptr<FindBestFirmwareForPexaImpl>
watchedFinder(std::vector<std::wstring>& log, WatchedReader*& reader,
              FindBestFirmwareForPexaImpl::AccessCheck access) {
    auto watched = std::make_unique<WatchedReader>(log);
    reader = watched.get();
    return std::make_unique<FindBestFirmwareForPexaImpl>(
        std::make_unique<FindAllFirmwareFilesImpl>(), std::move(watched), std::move(access));
}

// The order of the members matters. The enforcer's initializer calls watchedFinder, which uses log
// and sets reader, so both are declared before it; a reader declared later would be reset to null
// by its own initializer. The listener comes last because it needs events and enforcer, and so it
// is also destroyed first.
struct UpdateWorld {
    UpdateWorld()
        : enforcer(
              watchedFinder(log, reader, [this](const std::wstring& path) { return access(path); }),
              [this] { return policy; }, [this](const std::wstring& path) { return access(path); },
              [this](const std::wstring& path) { return access(path); }, [this] { return nowMs; }),
          listen(&events, &enforcer) {}

    // A fresh probe, as each arrival of the adapter makes one.
    int enforce(DfuAdapter& adapter) {
        // Bus and probe are new each time, but the adapter is the caller's, so its running version
        // and download count carry over from one arrival to the next. The enforcer and its attempt
        // history carry over as well.
        DeviceListBus bus({adapter.device()});
        DfuInterface dfu(adapter.device()->connectionName(), bus, clock);
        return enforcer.enforce(adapter.device()->connectionName(), dfu);
    }

    // Gives the probe a clock that stands at 0 and sleeps that return at once, so a simulated
    // download costs no waiting. It is separate from nowMs, the time by which the enforcer
    // measures its limits.
    struct NoSleepClock : sys::test::MillisecondTicks {
        std::int64_t now() const override { return 0; }
        void sleep(std::int32_t) const override {}
    } clock;
    PackageFolder folder;
    // Takes its path from folder, which therefore has to be declared first. Downgrades are refused
    // unless a test allows them.
    FirmwarePolicy policy{folder.folder(), false};
    std::int64_t nowMs = 1000;
    std::function<bool(const std::wstring&)> access = [](const std::wstring&) { return true; };
    std::vector<std::wstring> log;
    WatchedReader* reader = nullptr;
    FirmwareCompatibilityEnforcerImpl enforcer;
    RecordedEvents events;
    sys::EventTemplate<FirmwareUpdatingEvent>::Listen listen;
};

TEST(FirmwareUpdate, AnAdapterIsBroughtToTheShippedPackage) {
    UpdateWorld world;
    world.folder.add("shipped.spkg", "PEXA0001", {1, 4, 2});
    DfuAdapter adapter{DfuDescription{}};
    EXPECT_EQ(world.enforce(adapter), EnforceResult::PackageSent);
    EXPECT_EQ(adapter.running(), (sys::VersionTriple{1, 4, 2}));
    // The counter must still be 1 after the second arrival and the compatibility check, which
    // shows that an adapter in line is not flashed again.
    EXPECT_EQ(adapter.downloads(), 1);
    // The next arrival finds the firmware in line and the adapter is used.
    EXPECT_EQ(world.enforce(adapter), EnforceResult::NothingToSend);
    const std::string name = adapter.device()->connectionName();
    EXPECT_EQ(world.enforcer.checkCompatibility(name, false, {1, 4, 2}), 0);
    EXPECT_EQ(adapter.downloads(), 1);
    EXPECT_TRUE(world.events.kinds.empty());
}

TEST(FirmwareUpdate, ADowngradeIsSentOnlyWhenTheMachineAllowsIt) {
    UpdateWorld world;
    world.folder.add("shipped.spkg", "PEXA0001", {1, 6, 0});
    DfuDescription description;
    // The package's 1.6.0 lies between the earliest accepted 1.5.0 and the running 2.0.0. It is a
    // downgrade the device would take, so only the machine's setting decides.
    description.running = {2, 0, 0};
    description.earliest = {1, 5, 0};
    DfuAdapter adapter(description);
    EXPECT_EQ(world.enforce(adapter), EnforceResult::NothingToSend);
    EXPECT_EQ(adapter.downloads(), 0);
    // The enforcer asks for the policy on every call, so the change takes effect without building
    // a new one.
    world.policy.allowDowngrade = true;
    EXPECT_EQ(world.enforce(adapter), EnforceResult::PackageSent);
    EXPECT_EQ(adapter.running(), (sys::VersionTriple{1, 6, 0}));
}

TEST(FirmwareUpdate, WithoutAFirmwareFolderNothingIsFlashed) {
    UpdateWorld world;
    world.folder.add("shipped.spkg", "PEXA0001", {1, 4, 2});
    // The newer package stays on disk; clearing the setting is all that separates this from the
    // successful update.
    world.policy.folder.clear();
    DfuAdapter adapter{DfuDescription{}};
    EXPECT_EQ(world.enforce(adapter), EnforceResult::NothingToSend);
    EXPECT_EQ(adapter.downloads(), 0);
}

struct AccessLogger : sys::Logger::Logged {
    AccessLogger() : Logged("FirmwareAccessTest") {}
};

TEST(FirmwareUpdate, APackageUsersMayWriteIsNotSent) {
    UpdateWorld world;
    world.folder.add("shipped.spkg", "PEXA0001", {1, 4, 2});
    // Opens the folder to every user, so the real permission check has a reason to refuse it.
    std::filesystem::permissions(world.folder.folder(), std::filesystem::perms::all);
    const AccessLogger logger;
    // Replaces the check that accepts everything with the real one. All three access callbacks of
    // the enforcer and its finder go through this member, so one assignment switches them
    // together.
    world.access = [&logger](const std::wstring& path) {
        return onlyAdministratorsWrite(logger, path);
    };
    DfuAdapter adapter{DfuDescription{}};
    EXPECT_EQ(world.enforce(adapter), EnforceResult::NothingToSend);
    EXPECT_EQ(adapter.downloads(), 0);
    EXPECT_FALSE(onlyAdministratorsWrite(logger, world.folder.pathOf("missing.spkg")));
}

TEST(FirmwareUpdate, TheBytesFlashedAreTheBytesJudged) {
    UpdateWorld world;
    // Keeps the bytes as first written, for comparison with what the adapter receives.
    const auto judged = world.folder.add("shipped.spkg", "PEXA0001", {1, 4, 2});
    // Once the package has been judged, another model's package takes its place on disk.
    world.reader->afterRead = [&world] { world.folder.add("shipped.spkg", "KORR0001", {9, 0, 0}); };
    DfuAdapter adapter{DfuDescription{}};
    EXPECT_EQ(world.enforce(adapter), EnforceResult::PackageSent);
    // If the enforcer opened the file again before flashing, the adapter would receive the 9.0.0
    // package of the other model. The bytes that were judged must be carried through to the
    // download.
    EXPECT_EQ(adapter.received(), judged);
    EXPECT_EQ(adapter.running(), (sys::VersionTriple{1, 4, 2}));
}

TEST(FirmwareUpdate, TheFolderAndEveryParentAreCheckedBeforeAnyPackageIsRead) {
    UpdateWorld world;
    world.folder.add("shipped.spkg", "PEXA0001", {1, 4, 2});
    const std::filesystem::path folder(world.folder.folder());
    std::vector<std::wstring> chain;
    // Builds the expected order of checks from the folder upward. A root is its own parent, which
    // ends the loop after the root itself has been added.
    for (std::filesystem::path p = folder;; p = p.parent_path()) {
        chain.push_back(L"access " + p.wstring());
        if (p == p.parent_path())
            break;
    }
    // The folder itself passes and its direct parent is refused, so a check of the folder alone
    // would not be enough to stop the update.
    std::wstring refused = folder.parent_path().wstring();
    world.access = [&world, &refused](const std::wstring& path) {
        // The checks write to the same log as the watched reader, which makes their order relative
        // to the reads visible.
        world.log.push_back(L"access " + path);
        return path != refused;
    };
    DfuAdapter adapter{DfuDescription{}};
    EXPECT_EQ(world.enforce(adapter), EnforceResult::NothingToSend);
    EXPECT_EQ(adapter.downloads(), 0);
    // Searching backward from position 0 can match only at the start, so this tests for the prefix
    // "read ". After a refusal no package may have been opened.
    for (const std::wstring& entry : world.log)
        EXPECT_EQ(entry.rfind(L"read ", 0), std::wstring::npos) << sys::toNarrow(entry);

    // The access callback refers to this variable, so emptying it is enough: no path in the chain
    // equals an empty string, and all of them are accepted.
    refused.clear();
    world.log.clear();
    EXPECT_EQ(world.enforce(adapter), EnforceResult::PackageSent);
    // Has to stop the test on failure, because the next statement advances an iterator by the
    // length of the chain and a shorter log would be overrun.
    ASSERT_GT(world.log.size(), chain.size());
    EXPECT_EQ(std::vector<std::wstring>(
                  world.log.begin(), world.log.begin() + static_cast<std::ptrdiff_t>(chain.size())),
              chain);
    const std::wstring package = world.folder.pathOf("shipped.spkg");
    const auto checked = std::find(world.log.begin(), world.log.end(), L"access " + package);
    const auto read = std::find(world.log.begin(), world.log.end(), L"read " + package);
    // Besides the folders, the package file needs its own check before it is read. If that check
    // were missing, the search would give end(), which is not less than any position.
    EXPECT_LT(checked, read);
}

TEST(FirmwareUpdate, APackageAboveTheSizeLimitIsNotSent) {
    UpdateWorld world;
    world.folder.add("large.spkg", "PEXA0001", {1, 4, 2}, PexaFirmwareReader().sizeLimit());
    DfuAdapter adapter{DfuDescription{}};
    EXPECT_EQ(world.enforce(adapter), EnforceResult::NothingToSend);
    EXPECT_EQ(adapter.downloads(), 0);
    // An oversized file reads as empty, the same result as for a missing one, so there are no
    // bytes to judge or send.
    EXPECT_TRUE(PexaFirmwareReader().read(world.folder.pathOf("large.spkg")).empty());
}

TEST(FirmwareUpdate, TooEarlyAPackageIsNotSentAndTheAdapterIsUsedWithANotice) {
    UpdateWorld world;
    world.folder.add("shipped.spkg", "PEXA0001", {1, 4, 0});
    DfuDescription description;
    description.running = {2, 0, 0};
    description.earliest = {1, 5, 0};
    DfuAdapter adapter(description);
    // The package's 1.4.0 is below the earliest accepted 1.5.0, so it would be held back even
    // where downgrades are allowed.
    EXPECT_EQ(world.enforce(adapter), EnforceResult::NothingToSend);
    EXPECT_EQ(
        world.enforcer.checkCompatibility(adapter.device()->connectionName(), false, {2, 0, 0}), 0);
    // The 0 above lets the adapter be used although the shipped package was not applied; the event
    // is how listeners learn of it.
    EXPECT_EQ(world.events.kinds,
              (std::vector<std::int32_t>{FirmwareUpdatingEvent::UpdateNotApplied}));
}

TEST(FirmwareUpdate, FiveAttemptsPassWithinTheWindowAndTheSixthIsRefused) {
    UpdateWorld world;
    world.folder.add("shipped.spkg", "PEXA0001", {1, 4, 2});
    DfuAdapter adapter{DfuDescription{}};
    adapter.answerState(10); // every download fails, and counts
    // The attempts fall at 1000, 2000, 3000, 4000 and 5000 ms, so the sixth call comes at 6000
    // with all five still inside the window.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(world.enforce(adapter), EnforceResult::UpdateFailed) << i;
        world.nowMs += 1000;
    }
    EXPECT_EQ(world.enforce(adapter), EnforceResult::TooManyAttempts);
    // The simulated adapter has counted no download, so the refusal has to rest on the enforcer's
    // own count of failed attempts.
    EXPECT_EQ(adapter.downloads(), 0);
    // The first attempt is now exactly 300000 ms old and no longer counts, which leaves room for
    // one more.
    world.nowMs = 1000 + 300000;
    EXPECT_EQ(world.enforce(adapter), EnforceResult::UpdateFailed);
    // Far beyond the 32-bit millisecond range the window still works.
    world.nowMs = std::int64_t(1) << 40;
    EXPECT_EQ(world.enforce(adapter), EnforceResult::UpdateFailed);
}

TEST(FirmwareUpdate, APackageThatDoesNotTakeIsResentAfterPausesAndThenRefused) {
    UpdateWorld world;
    world.folder.add("shipped.spkg", "PEXA0001", {1, 4, 2});
    DfuAdapter adapter{DfuDescription{}};
    // The adapter accepts the download but goes on running 1.0.0, so at each arrival the package
    // looks newer again and would be sent without end if nothing limited it.
    adapter.runAfterDownload({1, 0, 0});
    EXPECT_EQ(world.enforce(adapter), EnforceResult::PackageSent);
    world.nowMs += 1000;
    // Only one attempt has been made, far from the limit of five. The refusal comes from the pause
    // after a package that did not take.
    EXPECT_EQ(world.enforce(adapter), EnforceResult::TooManyAttempts); // pausing
    int sent = 1;
    for (int round = 0; round < 6; ++round) {
        // Each step is longer than the 300000 ms attempt window, so refusals in this loop cannot
        // come from too many recent attempts.
        world.nowMs += 400000;
        if (world.enforce(adapter) == EnforceResult::PackageSent)
            ++sent;
    }
    // The first send is not counted against the limit, hence the 1 in front; after that many
    // resends the remaining rounds must send nothing.
    EXPECT_EQ(sent, 1 + static_cast<int>(FirmwareCompatibilityEnforcerImpl::MaxUntakenSends));
    EXPECT_EQ(adapter.downloads(), sent);
}

TEST(FirmwareUpdate, CompatibilityOfAdaptersWithoutDfuInterface) {
    UpdateWorld world;
    world.folder.add("shipped.spkg", "PEXA0001", {1, 4, 2});
    // Reports itself as not present, so enforce has to stop there, and its other methods only
    // return empty values.
    struct Absent : IDfuInterface {
        bool download(const std::vector<std::uint8_t>&, std::ostream&, ProgressTracker&) override {
            return false;
        }
        bool isPresent() override { return false; }
        FirmwareIdentity firmwareIdentity() override { return {}; }
        std::wstring productName() override { return {}; }
        void setPowerFlag(bool) override {}
        void setSelectiveSuspend(bool) override {}
    } absent;
    EXPECT_EQ(world.enforcer.enforce("VX3IP_1", absent), EnforceResult::NoDfuInterface);
    // VX3IP_1 passes with 1.0.0 although the folder holds 1.4.2, while USB_1 below gets 1 for the
    // same version. The connection name makes the difference.
    EXPECT_EQ(world.enforcer.checkCompatibility("VX3IP_1", false, {1, 0, 0}), 0);
    EXPECT_EQ(world.enforcer.enforce("USB_1", absent), EnforceResult::NoDfuInterface);
    EXPECT_EQ(world.enforcer.checkCompatibility("USB_1", false, {1, 0, 0}), 1);
    EXPECT_EQ(world.enforcer.checkCompatibility("USB_1", false, {1, 4, 2}), 0);
    // With the flag set the answer is 2 even though the version matches the package, and USB_2
    // gets the same without a preceding enforce call.
    EXPECT_EQ(world.enforcer.checkCompatibility("USB_1", true, {1, 4, 2}), 2);
    EXPECT_EQ(world.enforcer.checkCompatibility("USB_2", true, {1, 4, 2}), 2);
    // Three of the calls above return a nonzero value but only two events arrive, so a caller
    // cannot rely on an event for every refusal.
    EXPECT_EQ(world.events.kinds,
              (std::vector<std::int32_t>{FirmwareUpdatingEvent::DeviceRejected,
                                         FirmwareUpdatingEvent::DeviceRejected}));
}

TEST(FirmwareUpdate, TheAdapterIsKeptOutOfSelectiveSuspendWhileItIsChecked) {
    // Records each switch of selective suspend and can either return an unreadable identity or
    // throw, which covers both ways out of the check.
    struct Present : IDfuInterface {
        bool download(const std::vector<std::uint8_t>&, std::ostream&, ProgressTracker&) override {
            return false;
        }
        bool isPresent() override { return true; }
        FirmwareIdentity firmwareIdentity() override {
            if (fails)
                throw std::runtime_error("the adapter went");
            FirmwareIdentity unreadable;
            unreadable.status = 1;
            return unreadable;
        }
        std::wstring productName() override { return {}; }
        void setPowerFlag(bool) override {}
        void setSelectiveSuspend(bool on) override { switches.push_back(on); }
        bool fails = false;
        std::vector<bool> switches;
    } present;
    UpdateWorld world;
    EXPECT_EQ(world.enforcer.enforce("USB_1", present), EnforceResult::NothingToSend);
    EXPECT_EQ(present.switches, (std::vector<bool>{false, true}));
    present.switches.clear();
    present.fails = true;
    EXPECT_THROW(world.enforcer.enforce("USB_1", present), std::runtime_error);
    // Suspend must be switched back on even when the exception leaves enforce; otherwise a failed
    // check would leave the adapter kept out of it.
    EXPECT_EQ(present.switches, (std::vector<bool>{false, true}));
}

TEST(FirmwareUpdate, OnlyALongDownloadIsAnnouncedOnce) {
    UpdateWorld world;
    world.enforcer.progress(2000, 0); // short: nothing
    // The arguments of this call and the three after it add up to 10000 each. Together they must
    // raise one start and one completion, however many progress reports lie between.
    world.enforcer.progress(500, 9500);
    world.enforcer.progress(1500, 8500);
    world.enforcer.progress(3000, 7000);
    world.enforcer.progress(10000, 0);
    EXPECT_EQ(world.events.kinds,
              (std::vector<std::int32_t>{FirmwareUpdatingEvent::UpdateInProgress,
                                         FirmwareUpdatingEvent::UpdateComplete}));
}

TEST(FirmwareUpdate, TheEnforcerNeedsAFinderAndAReader) {
    // The other arguments are all usable, so the exception can only come from the null finder, and
    // it must be thrown during construction rather than at the first update.
    EXPECT_THROW(FirmwareCompatibilityEnforcerImpl(
                     nullptr, [] { return FirmwarePolicy{}; },
                     [](const std::wstring&) { return true; },
                     [](const std::wstring&) { return true; }, [] { return std::int64_t(0); }),
                 std::invalid_argument);
}

} // namespace
} // namespace vx::nazo::vx3::device

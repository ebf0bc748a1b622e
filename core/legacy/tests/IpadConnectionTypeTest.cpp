/*
 * Tests the connection type that links tablets found by their own UDP announcements or by UPnP.
 * The fixture supplies Settings whose ports, watcher, link maker and host rule point at a
 * TestTablet on loopback; a test then announces the tablet or raises a watcher event and polls
 * listDevices until the link, made in the background, shows. Lookups go by the announced name or
 * the UPnP device name. The last test takes the real UPnP path, with a responder on the loopback
 * interface. What the link functions and callbacks refer to must outlive the connection type, so
 * tests declare it before the type.
 */
#include "core/legacy/network/IpadConnectionType.h"
#include "core/legacy/network/TcpDeviceConn.h"
#include "core/legacy/tests/ErrorCodeOf.h"
#include "core/legacy/tests/LegacyTestAccess.h"
#include "core/legacy/tests/network/NetworkSwitch.h"
#include "core/legacy/tests/network/TestTablet.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/threads/ThreadSanitizer.h"
#include "os/Socket.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace vx::nazo {
namespace {

using test::TestTablet;
using Clock = std::chrono::steady_clock;

// Binding to port 0 lets the system pick an unused port, which is read back and turned from
// network to host byte order. The probe is closed before returning so that the port can be bound
// again.
std::uint16_t freeUdpPort() {
    os::net::startup();
    const os::net::Socket probe = os::net::openDatagramSocket();
    os::net::bindSocket(probe, os::net::makeAddress(0x7F000001, 0));
    os::net::SocketAddressIn local;
    os::net::localAddress(probe, local);
    os::net::closeSocket(probe);
    return os::net::networkToHost16(local.port);
}

// Carries just what the tests vary, the unique name and the document URL. The type is the one the
// connection type looks for; the remaining texts stay empty.
class FakeUpnpDevice : public sys::upnp::Device {
public:
    FakeUpnpDevice(std::string udn, std::string url) : udn_(std::move(udn)), url_(std::move(url)) {}
    std::string getUniqueDeviceName() const override { return udn_; }
    std::string getDocumentUrl() const override { return url_; }
    std::string getFriendlyName() const override { return "Tablet"; }
    bool isRootDevice() const override { return true; }
    bool hasChildren() const override { return false; }
    std::string getDescription() const override { return {}; }
    std::string getType() const override { return IpadConnectionType::DeviceType; }
    std::string getManufacturerName() const override { return {}; }
    std::string getManufacturerUrl() const override { return {}; }
    std::string getUpc() const override { return {}; }
    std::string getModelName() const override { return {}; }
    std::string getModelNumber() const override { return {}; }
    std::string getModelUrl() const override { return {}; }
    std::string getSerialNumber() const override { return {}; }
    std::string getPresentationUrl() const override { return {}; }

private:
    std::string udn_;
    std::string url_;
};

// A watcher whose discoveries the test raises.
class FakeWatcher : public sys::upnp::DeviceWatcher {
public:
    // Runs notify on the test's own thread, so the event has been handed to the listeners when
    // this returns.
    void found(const std::string& udn, const std::string& url) {
        sys::upnp::DiscoverEvent event;
        event.kind = sys::upnp::DiscoverEvent::DeviceAdded;
        event.device = std::make_shared<FakeUpnpDevice>(udn, url);
        notify(event);
    }
    void removed(const std::string& udn) {
        sys::upnp::DiscoverEvent event;
        event.kind = sys::upnp::DiscoverEvent::DeviceRemoved;
        // A removal carries the name alone and no device object, so the link has to be found by
        // that name.
        event.uniqueDeviceName = udn;
        notify(event);
    }
};

// Collects events under a lock, so that they may be raised on one thread and read on another.
class RemovalRecorder : public DeviceNotificationHandler {
public:
    void handle(const DeviceNotificationSource*, const LinkNotificationEvent& event) override {
        std::lock_guard guard(lock_);
        events.push_back(event);
    }
    std::vector<LinkNotificationEvent> taken() {
        // Returns a copy and leaves the record as it is: a second call gives the earlier events
        // again.
        std::lock_guard guard(lock_);
        return events;
    }

private:
    std::mutex lock_;
    std::vector<LinkNotificationEvent> events;
};

class IpadType : public ::testing::Test {
protected:
    // The link function captures the fixture, so a connection type made from these settings must
    // not outlive it. With a watcher argument, the FakeWatcher is written there when the type asks
    // for one; the type owns it, and the pointer is good just as long as the type keeps it.
    IpadConnectionType::Settings settings(FakeWatcher** watcher = nullptr) {
        IpadConnectionType::Settings s;
        s.announcementPort = announcementPort;
        s.devicePort = tablet.devicePort();
        s.watcher = [watcher](const std::string&) -> std::unique_ptr<sys::upnp::DeviceWatcher> {
            auto fake = std::make_unique<FakeWatcher>();
            if (watcher)
                *watcher = fake.get();
            return fake;
        };
        s.link = [this](const std::string& host, std::uint16_t port,
                        const std::atomic<bool>& abandoned) {
            // Notes each host for which a link is begun, so a test can tell a refused address from
            // a link that failed.
            hostsLinked.push_back(host);
            return std::make_unique<TcpDeviceConn>(host, port, &abandoned);
        };
        // Lets the loopback address through, where the test tablet lives;
        // LoopbackTabletsAreRefused takes this rule away again.
        s.hostAllowed = test::allowedOrTestLoopback;
        return s;
    }

    // listDevices until the predicate holds on the list or the time runs out.
    bool listUntil(IpadConnectionType& type,
                   const std::function<bool(const std::vector<LinkAdapterInfo>&)>& test,
                   std::chrono::seconds time = std::chrono::seconds(30)) {
        const auto deadline = Clock::now() + time;
        std::vector<LinkAdapterInfo> list;
        // The list is asked for at least once, even when the time is already up. Several rounds
        // may be needed, as an announced tablet appears after its link is made.
        do {
            type.listDevices(list);
            if (test(list))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (Clock::now() < deadline);
        return false;
    }

    static bool has(const std::vector<LinkAdapterInfo>& list, const std::string& name) {
        for (const LinkAdapterInfo& info : list)
            if (info.name == name)
                return true;
        return false;
    }

    // Declared first, so the medium is switched on before the other members are made and is the
    // last of them to be destroyed.
    test::NetworkSwitch medium{"EnableIPAD"};
    TestTablet tablet;
    std::uint16_t announcementPort = freeUdpPort();
    std::vector<std::string> hostsLinked;
};

TEST(IpadTypeOff, IsNotMadeWhileTheMediumIsOff) {
    // The constructor reports the medium being off with code 6, the factory with null.
    test::NetworkSwitch::write("EnableIPAD", "no");
    EXPECT_EQ(test::errorCodeOf([] { IpadConnectionType type; }), 6);
    EXPECT_EQ(createIpadConnectionType(), nullptr);
    // A user's value cannot switch it on.
    test::NetworkSwitch userOn("EnableIPAD", false);
    EXPECT_EQ(createIpadConnectionType(), nullptr);
}

// Follows one tablet through its whole life: announced, linked, described, drawn on, announced
// again, disconnected and reported as removed.
TEST_F(IpadType, AnAnnouncedTabletIsListedDrivenAndRemoved) {
    IpadConnectionType type(settings());
    RemovalRecorder removals;
    DeviceNotificationSource& source = type;
    // Declared after the recorder and the type, so the subscription ends before either of them is
    // destroyed.
    sys::EventTemplate<LinkNotificationEvent>::Listen listen(&removals, &source);
    EXPECT_EQ(type.connectionKinds(), localConnection);
    tablet.announce("tablet-one", announcementPort);
    ASSERT_TRUE(listUntil(type, [](const auto& l) { return has(l, "tablet-one"); }));
    EXPECT_EQ(hostsLinked, std::vector<std::string>{"127.0.0.1"});
    EXPECT_TRUE(type.isPresent("tablet-one"));
    EXPECT_FALSE(type.isPresent("tablet-two"));
    LinkAdapterInfo info;
    type.describeDevice(info, "tablet-one");
    EXPECT_EQ(info.width, 1280);
    EXPECT_EQ(info.protocolVersion, 0x0500u);
    // A name without a link gives code 7 from both describeDevice and createNazo.
    EXPECT_EQ(test::errorCodeOf([&] { type.describeDevice(info, "tablet-two"); }), 7);
    EXPECT_EQ(test::errorCodeOf([&] { type.createNazo("tablet-two", 0, 0, nullptr); }), 7);

    {
        // The inner block ends the drawing object before the tablet's connections are dropped
        // further down.
        auto nazo = type.createNazo("tablet-one", 0, 0, nullptr);
        ASSERT_TRUE(nazo);
        nazo->fillRect565({0, 0, 32, 32}, 0x07E0);
        // Flips to whichever of pages 0 and 1 is not showing, so that the call is a real page
        // change.
        nazo->setDisplayPage(nazo->displayPage() == 0 ? 1 : 0, 0);
        // Waits for both kinds of render atom, one starting with 0xFF and one with 0xFE. They need
        // not come in one piece or in a fixed order, so the whole record is searched each time.
        EXPECT_TRUE(tablet.waitFor([](const TestTablet::Record& r) {
            bool data = false, mark = false;
            for (const auto& atom : r.renderAtoms) {
                data |= atom[0] == 0xFF;
                mark |= atom[0] == 0xFE;
            }
            return data && mark;
        }));
    }

    // Announced again while known: nothing new.
    tablet.announce("tablet-one", announcementPort);
    std::vector<LinkAdapterInfo> list;
    type.listDevices(list);
    EXPECT_EQ(hostsLinked.size(), 1u);

    // With its connections gone the tablet leaves the list, its link is deleted too, and exactly
    // one removal is raised, under the announced name.
    tablet.dropDeviceConnections();
    ASSERT_TRUE(listUntil(type, [](const auto& l) { return l.empty(); }));
    EXPECT_EQ(IpadConnectionTypeTestAccess::linkCount(type), 0u);
    const auto events = removals.taken();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "tablet-one");
    EXPECT_EQ(events[0].kind, LinkNotificationEvent::Removal);
}

TEST_F(IpadType, UpnpTabletsAreReachedOnlyAtAnAddressOfOurNetworks) {
    FakeWatcher* watcher = nullptr;
    IpadConnectionType type(settings(&watcher));
    ASSERT_TRUE(watcher);
    watcher->found("uuid:far", "http://203.0.113.9:80/description.xml");
    watcher->found("uuid:named", "http://tablet.example/description.xml");
    watcher->found("uuid:scheme", "https://127.0.0.1/description.xml");
    std::vector<LinkAdapterInfo> list;
    type.listDevices(list);
    EXPECT_TRUE(list.empty());
    // Empty hosts show that the URLs were turned down before a link was tried, not that a link was
    // tried and failed.
    EXPECT_TRUE(hostsLinked.empty());
    EXPECT_EQ(tablet.record().deviceConnections, 0);

    watcher->found("uuid:near", "http://127.0.0.1:49152/description.xml");
    ASSERT_TRUE(listUntil(type, [](const auto& l) { return has(l, "uuid:near"); }));
    // The same tablet announced under its own name gets a link of its own.
    tablet.announce("tablet-own-name", announcementPort);
    // Links are kept by name, not by address: one tablet under two names gives two entries.
    ASSERT_TRUE(listUntil(type, [](const auto& l) { return l.size() == 2; }));

    // Removing an unknown name changes nothing. Removing uuid:near takes effect by the next
    // listDevices, so no waiting loop is needed, and the link under the other name stays.
    watcher->removed("uuid:unknown");
    watcher->removed("uuid:near");
    type.listDevices(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "tablet-own-name");
}

// Any program on this machine may send from loopback: neither an announcement from it nor a
// description URL naming it reaches a link under the product's own rule.
TEST_F(IpadType, LoopbackTabletsAreRefused) {
    FakeWatcher* watcher = nullptr;
    IpadConnectionType::Settings s = settings(&watcher);
    // With no rule given, the type falls back on its own, which refuses loopback.
    s.hostAllowed = nullptr;
    IpadConnectionType type(s);
    ASSERT_TRUE(watcher);
    tablet.announce("loopback-announced", announcementPort);
    watcher->found("uuid:loopback", "http://127.0.0.1:49152/description.xml");
    // Leaves the announcement time to arrive, so that an empty list means refused and not merely
    // too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<LinkAdapterInfo> list;
    for (int poll = 0; poll < 3; ++poll)
        type.listDevices(list);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(hostsLinked.empty());
    EXPECT_EQ(tablet.record().deviceConnections, 0);
}

// Links are made one at a time: a burst of names is linked one after the other, and a name whose
// link failed is left alone for a while.
TEST_F(IpadType, NewLinksArePacedAndAFailedNameWaitsBeforeItIsTriedAgain) {
    // 30000 ms is far longer than this pass, whose sleeps add up to about 3 s at most, so the
    // failed name stays barred; 0 ms lets it be tried again at once.
    for (const std::int64_t retryAfterMs : {std::int64_t{30000}, std::int64_t{0}}) {
        IpadConnectionType::Settings s = settings();
        s.retryAfterMs = retryAfterMs;
        std::atomic<int> attempts{0}, making{0}, mostAtOnce{0};
        s.link = [&](const std::string&, std::uint16_t,
                     const std::atomic<bool>&) -> std::unique_ptr<DeviceConn> {
            // Counts the calls that are inside this function at the same moment. The 2 ms sleep
            // gives a second link, were one started, the time to overlap and raise mostAtOnce
            // above 1.
            const int now = ++making;
            mostAtOnce = std::max(mostAtOnce.load(), now);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++attempts;
            --making;
            // Fails each attempt, so none of the names becomes a link and attempts equals the
            // number of tries.
            throw sys::ErrorCodeException(7);
        };
        IpadConnectionType type(s);
        const int names = 8;
        for (int i = 0; i < names; ++i)
            tablet.announce("burst-" + std::to_string(i), announcementPort);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Polls until the wanted number of attempts is reached or the polls run out, by default
        // 500 times 5 ms or 2.5 s. When the number is already reached, a single listDevices is all
        // that happens.
        const auto pollUntil = [&](int wanted, int polls = 500) {
            std::vector<LinkAdapterInfo> list;
            for (int poll = 0; poll < polls && attempts < wanted; ++poll) {
                type.listDevices(list);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            type.listDevices(list);
        };
        pollUntil(names);
        EXPECT_EQ(attempts, names);
        EXPECT_EQ(mostAtOnce, 1);
        // A failed name needs a new announcement to be tried again: with a wait of 0 the count
        // ends at exactly 9, although the other seven names are polled just as often.
        tablet.announce("burst-0", announcementPort);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pollUntil(retryAfterMs == 0 ? names + 1 : names);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Asks for a ninth attempt in both cases. With 0 ms it has been made and the loop ends at
        // once; with 30000 ms the 40 polls give an unwanted attempt 200 ms in which to show.
        pollUntil(names + 1, 40);
        EXPECT_EQ(attempts, retryAfterMs == 0 ? names + 1 : names) << retryAfterMs;
    }
}

// A link takes as long as its tablet makes it (a connect, then up to 15 s of waiting for its
// version): the caller's thread, the device manager's, goes on answering meanwhile, and the
// tablet is listed once its link is made.
TEST_F(IpadType, ALinkInTheMakingHoldsNoCaller) {
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    IpadConnectionType::Settings s = settings();
    s.link = [&](const std::string& host, std::uint16_t port, const std::atomic<bool>& abandoned) {
        std::unique_lock guard(lock);
        // Stands for a slow tablet by blocking until the test releases it. The 5 s limit turns a
        // missing release into a failed link instead of a hang.
        if (!changed.wait_for(guard, std::chrono::seconds(5), [&] { return released; }))
            throw sys::ErrorCodeException(7);
        // Unlocked before connecting, so that the lock covers the flag alone and not the making of
        // the link.
        guard.unlock();
        return std::make_unique<TcpDeviceConn>(host, port, &abandoned);
    };
    IpadConnectionType type(s);
    tablet.announce("slow", announcementPort);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<LinkAdapterInfo> list;
    for (int poll = 0; poll < 3; ++poll) {
        // Must return while the link function is still blocked; the tablet is neither listed nor
        // present until its link is complete.
        type.listDevices(list);
        EXPECT_TRUE(list.empty());
        EXPECT_FALSE(type.isPresent("slow"));
    }
    {
        // The flag is set under the waiter's lock, so the change cannot fall between its check of
        // the flag and its sleep and be missed.
        std::lock_guard guard(lock);
        released = true;
    }
    changed.notify_all();
    EXPECT_TRUE(listUntil(type, [](const auto& l) { return has(l, "slow"); }));
}

// The connection type goes (the medium is switched off, the core stops) while a tablet that only
// ever reports version 0 is being linked: the link in the making gives up instead of holding the
// destruction for its tablet's whole answer limit.
TEST_F(IpadType, ALinkInTheMakingIsAbandonedWithItsConnectionType) {
    TestTablet::Options options;
    options.version = 0;
    TestTablet silent(options);
    IpadConnectionType::Settings s = settings();
    s.devicePort = silent.devicePort();
    auto type = std::make_unique<IpadConnectionType>(s);
    silent.announce("version-zero", announcementPort);
    std::vector<LinkAdapterInfo> list;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Two atoms received mean that the link is in the middle of waiting for a version. Destroying
    // the type earlier might meet no link at all and prove nothing.
    while (silent.record().deviceAtoms.size() < 2 && Clock::now() < deadline) {
        type->listDevices(list);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(silent.record().deviceAtoms.size(), 2u) << "the link said hello and asked";
    const auto start = Clock::now();
    type.reset();
    // Half the answer limit in whole seconds: for 15 s, 15000 / 1000 / 2 gives 7. A destructor
    // that waited the limit out would exceed it.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(TcpDeviceConn::AnswerLimitMs / 1000 / 2));
}

// A link can exist without being offered: this tablet connects but does not send its channel
// ports, so linkCount reaches 1 while the list stays empty and isPresent stays false.
TEST_F(IpadType, ATabletWithoutChannelPortsIsNotListed) {
    TestTablet::Options options;
    options.sendPorts = false;
    TestTablet quiet(options);
    auto s = settings();
    s.devicePort = quiet.devicePort();
    IpadConnectionType type(s);
    quiet.announce("quiet", announcementPort);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    // Watches the link count through the test access, since the public methods give no sign of
    // this link.
    while (IpadConnectionTypeTestAccess::linkCount(type) == 0 && Clock::now() < deadline) {
        EXPECT_FALSE(type.isPresent("quiet"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(IpadConnectionTypeTestAccess::linkCount(type), 1u);
    std::vector<LinkAdapterInfo> list;
    type.listDevices(list);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(type.isPresent("quiet"));
}

TEST_F(IpadType, ATabletAnnouncedByUpnpOnLoopbackIsFound) {
    if (sys::underThreadSanitizer)
        GTEST_SKIP() << "GLib's locks are invisible to the thread sanitizer";
    if (!os::testing::setUpnpInterfaces({"lo"}))
        GTEST_SKIP() << "the device finder searches every interface here, not the loopback "
                        "interface alone";
    // A name of its own for each run, so that another run's responder is not taken for this one.
    // The sum lies between 100000000000 and 199999999999, which gives the twelve digits of a
    // UUID's last group; a remainder of 5 ends in 100000000005.
    const std::string udn =
        "uuid:7ab1e700-0000-4000-8000-" +
        std::to_string(100000000000 + Clock::now().time_since_epoch().count() % 100000000000);
    {
        os::testing::UpnpResponder responder(IpadConnectionType::DeviceType, udn, "Tablet");
        ASSERT_TRUE(responder.announced());
        auto s = settings();
        // Without a watcher factory the type uses its own device finder, which is what this test
        // is about.
        s.watcher = nullptr;
        IpadConnectionType type(s);
        EXPECT_TRUE(listUntil(type, [&](const auto& l) { return has(l, udn); }));
        responder.withdraw();
        EXPECT_TRUE(listUntil(type, [&](const auto& l) { return !has(l, udn); }));
    }
    // The interface list belongs to no object that would reset it, so it is cleared by hand for
    // the tests that follow.
    os::testing::setUpnpInterfaces({});
}

} // namespace
} // namespace vx::nazo

/*
 * Tests the filtering event manager on top of a fake device event manager that merely stores the
 * clients it is given. The fixture shares the vector held_ with that fake, so a case can count the
 * registrations that reach the device side and send events through them. What gets past the
 * filters ends up in a RecordingClient, whose event list is compared. An AssertRecorder counts
 * failed assertions, which lets the last test check breaches of the contract.
 */
#include "core/platform/pnp/Win32PnPFilteringEventManager.h"
#include "core/platform/pnp/tests/PnPTestSupport.h"
#include "core/sys/assert/AssertRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vx::sys::win32 {
namespace {

using test::audioGuid;
using test::displayGuid;
using test::RecordingClient;

// A device event manager that keeps its clients, so that a case can send them events.
class KeepingManager : public IPnPEventManager {
public:
    // Keeps a reference, so the vector has to outlive this manager; the tests declare it first for
    // that reason.
    explicit KeepingManager(std::vector<IPnPEventClient*>& clients)
        : Logger::Logged("KeepingManager"), clients_(clients) {}
    void addClient(IPnPEventClient* client) override { clients_.push_back(client); }
    void removeClient(IPnPEventClient* client) override {
        // Takes out every entry with this pointer and does nothing for a client that is not held.
        clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
    }
    bool handleDeviceEvent(std::uint32_t, void*) override { return true; }

private:
    std::vector<IPnPEventClient*>& clients_;
};

// Filters the display class alone. It turns down arrivals and removals of the path in rejected,
// and with decideQuery set it settles removal queries itself.
class RejectingFilter : public IPnPFilteredClient {
public:
    std::vector<GUID> filteredGuids() const override { return {displayGuid}; }
    bool allowArrival(const GUID&, const std::string& path) override { return path != rejected; }
    // A false return means that the filter has decided and allowed holds the answer; true passes
    // the question on to the clients.
    bool queryRemove(const GUID&, const std::string&, bool& allowed) override {
        if (decideQuery) {
            allowed = false;
            return false;
        }
        return true;
    }
    bool allowRemoval(const GUID&, const std::string& path) override { return path != rejected; }

    std::string rejected;
    bool decideQuery = false;
};

class FilteringManager : public ::testing::Test {
protected:
    // Sends the event to every client the device event manager holds for the class.
    void arrive(const std::string& path) {
        // Walks a copy, so that held_ may change during a callback without upsetting the loop.
        for (auto* c : std::vector<IPnPEventClient*>(held_)) {
            for (const auto& e : c->interfaceGuids()) {
                if (e.interfaceGuid == displayGuid) {
                    c->onArrival(displayGuid, path);
                }
            }
        }
    }
    bool query(const std::string& path) {
        bool allowed = true;
        for (auto* c : std::vector<IPnPEventClient*>(held_)) {
            // The call stands before the && so that each held client is asked even after an
            // earlier one has refused.
            allowed = c->onQueryRemove(displayGuid, path) && allowed;
        }
        return allowed;
    }

    assertion::AssertRecorder asserts_;
    std::vector<IPnPEventClient*> held_;
    // Declared after held_ and asserts_, so it is destroyed before them and its destructor can
    // still use both.
    Win32PnPFilteringEventManager manager_{std::make_unique<KeepingManager>(held_)};
};

// A client with two entries is split into two registrations of one entry each. The display arrival
// therefore reaches it once, and removing the client has to take out both.
TEST_F(FilteringManager, WithoutFiltersEachEntryIsItsOwnRegistrationAtTheDeviceManager) {
    RecordingClient client({{displayGuid, PnPArrival}, {audioGuid, PnPArrival}});
    manager_.addClient(&client);
    ASSERT_EQ(held_.size(), 2u);
    EXPECT_EQ(held_[0]->interfaceGuids().size(), 1u);
    EXPECT_EQ(held_[1]->interfaceGuids()[0].interfaceGuid, audioGuid);
    arrive("A");
    EXPECT_EQ(client.events(), (std::vector<std::string>{"arrival A"}));
    manager_.removeClient(&client);
    EXPECT_TRUE(held_.empty());
    EXPECT_EQ(asserts_.count(), 0u);
}

// A and B are let in while only the first filter exists. The second one, which rejects A, shares
// the existing device registration, and its verdict applies to paths already known: the later
// client gets B alone replayed.
TEST_F(FilteringManager, ARejectedPresentPathIsLeftOutOfLaterReplays) {
    RejectingFilter first;
    manager_.addFilteredClient(&first);
    ASSERT_EQ(held_.size(), 1u);
    arrive("A");
    arrive("B");
    RejectingFilter second;
    second.rejected = "A";
    manager_.addFilteredClient(&second);
    EXPECT_EQ(held_.size(), 1u);
    RecordingClient client({{displayGuid, PnPArrival}});
    manager_.addClient(&client);
    EXPECT_EQ(client.events(), (std::vector<std::string>{"arrival B"}));
    arrive("A");
    EXPECT_EQ(client.events().size(), 1u);
    manager_.removeClient(&client);
    manager_.removeFilteredClient(&second);
    manager_.removeFilteredClient(&first);
    EXPECT_TRUE(held_.empty());
    EXPECT_EQ(asserts_.count(), 0u);
}

// Both queries come back false, but for different reasons. First the filter decides and the client
// records nothing; then the filter passes the question on and the client refuses, which shows as
// its one query event.
TEST_F(FilteringManager, AFilterThatDecidesARemovalQueryAsksNoClient) {
    RejectingFilter filter;
    manager_.addFilteredClient(&filter);
    RecordingClient client({{displayGuid, PnPQueryRemove}});
    manager_.addClient(&client);
    filter.decideQuery = true;
    EXPECT_FALSE(query("A"));
    EXPECT_TRUE(client.events().empty());
    filter.decideQuery = false;
    client.allowRemoval = false;
    EXPECT_FALSE(query("A"));
    EXPECT_EQ(client.events(), (std::vector<std::string>{"query A"}));
    manager_.removeClient(&client);
    manager_.removeFilteredClient(&filter);
}

// The client still hangs on the filtering client, so the device registration survives the last
// filter. Path A, which that filter turned down, now gets through.
TEST_F(FilteringManager, WithoutItsLastFilterTheFilteringClientPassesEverything) {
    RejectingFilter filter;
    filter.rejected = "A";
    manager_.addFilteredClient(&filter);
    RecordingClient client({{displayGuid, PnPArrival}});
    manager_.addClient(&client);
    manager_.removeFilteredClient(&filter);
    EXPECT_EQ(held_.size(), 1u);
    arrive("A");
    EXPECT_EQ(client.events(), (std::vector<std::string>{"arrival A"}));
    manager_.removeClient(&client);
    EXPECT_EQ(asserts_.count(), 0u);
}

// The client is registered directly at the device manager, so the filter's own registration is the
// second. After removeClient just the filter's is left, and an arrival through it no longer
// reaches the client.
TEST_F(FilteringManager, AClientRegisteredBeforeTheFilterIsRemovedFromTheDeviceManager) {
    RecordingClient client({{displayGuid, PnPArrival}});
    manager_.addClient(&client);
    RejectingFilter filter;
    manager_.addFilteredClient(&filter);
    EXPECT_EQ(held_.size(), 2u);
    manager_.removeClient(&client);
    ASSERT_EQ(held_.size(), 1u);
    arrive("A");
    EXPECT_TRUE(client.events().empty());
    manager_.removeFilteredClient(&filter);
    EXPECT_TRUE(held_.empty());
}

TEST(FilteringManagerContract, BreachesFailAssertions) {
    assertion::AssertRecorder asserts;
    {
        Win32PnPFilteringEventManager manager(nullptr);
        RecordingClient empty({});
        manager.addClient(&empty);
        EXPECT_TRUE(manager.handleDeviceEvent(0x8000, nullptr));
    }
    // Counted after the scope has closed, so that failures raised while the manager is destroyed
    // are included.
    EXPECT_EQ(asserts.count(), 2u);
    asserts.clear();
    {
        std::vector<IPnPEventClient*> held;
        Win32PnPFilteringEventManager manager(std::make_unique<KeepingManager>(held));
        RecordingClient client({{displayGuid, PnPArrival}});
        // The client is deliberately left registered. Adding and removing one raises no assertion
        // in the cases above, so the single failure comes from destroying the manager with a
        // client still in it.
        manager.addClient(&client);
    }
    EXPECT_EQ(asserts.count(), 1u);
}

} // namespace
} // namespace vx::sys::win32

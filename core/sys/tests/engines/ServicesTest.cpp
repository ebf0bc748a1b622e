/*
 * Exercises the message queue, the service provider's registration rules and the factory
 * functions. The provider tests follow one service from registration through borrowing to removal,
 * checking the error code and text at each refused step and the use count around the borrow. The
 * brander test changes a factory setting that outlives the test body, so it has to restore it at
 * the end.
 */
#include "core/sys/services/Services.h"
#include "core/sys/engines/MessageQueue.h"
#include "core/sys/services/ServiceProvider.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

namespace vx::sys {

struct ServiceProviderTestAccess {
    template <class T> static std::int32_t useCount(const ServiceProvider<T>& object) {
        // Holds the provider's own lock, so the count is not read in the middle of a change made
        // under it.
        ScopedLock lock(object.lock_);
        return object.useCount_;
    }
};

namespace {

TEST(MessageQueue, QueuesTheLowByteOfEachMessageInOrder) {
    const auto queue = createMessageQueue();
    queue->send(0x1FF);
    queue->send(2);
    queue->send(3);
    EXPECT_TRUE(queue->getWaitable().wait(0));
    // 0x1FF is cut to its low eight bits, 0xFF; 2 and 3 fit and come back unchanged, in the order
    // sent.
    EXPECT_EQ(queue->receiveAll(), (std::vector<std::uint8_t>{0xFF, 2, 3}));
    EXPECT_TRUE(queue->receiveAll().empty());
    queue->send(4);
    EXPECT_TRUE(queue->getWaitable().wait(0)) << "a send after a drain leaves the flag raised";
}

class Service : public Logger::Logged {
public:
    explicit Service(const std::string& context) : Logger::Logged("Bus", context) {}
};

// Turns a thrown StringException into its code and text. A call that throws nothing gives 0 and an
// empty text, which matches none of the expected errors, and any other exception escapes and fails
// the test.
std::pair<std::uint32_t, std::wstring> errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const StringException& error) {
        return {error.getMessageId(), error.getText()};
    }
    return {0, L""};
}

TEST(ServiceProvider, RegistrationErrorsCarryTheirCodesAndTheServicesName) {
    ServiceProvider<Service> provider;
    Service bus("A1");
    Service other("B2");
    EXPECT_FALSE(provider.getService());
    EXPECT_EQ(ServiceProviderTestAccess::useCount(provider), 0);
    provider.registerService(&bus);

    // The text names A1, the service that holds the place, not B2, the one being turned away.
    EXPECT_EQ(errorOf([&] { provider.registerService(&other); }),
              std::make_pair(50u, std::wstring(L"Bus : A1")));
    EXPECT_EQ(errorOf([&] { provider.unregisterService(&other); }),
              std::make_pair(51u, std::wstring(L"Bus : A1")));
    {
        const std::shared_ptr<Service> borrowed = provider.getService();
        EXPECT_EQ(borrowed.get(), &bus);
        EXPECT_EQ(ServiceProviderTestAccess::useCount(provider), 1);
        // A service on loan cannot be withdrawn. The refusal leaves it registered, which is why
        // the same call succeeds once the loan is over.
        EXPECT_EQ(errorOf([&] { provider.unregisterService(&bus); }),
                  std::make_pair(57u, std::wstring(L"Bus : A1")));
    }
    // The end of the scope released the borrowed pointer and took the count from 1 back to 0. The
    // service itself is a local of this test, so that release must not delete it.
    EXPECT_EQ(ServiceProviderTestAccess::useCount(provider), 0);
    provider.unregisterService(&bus);
    EXPECT_FALSE(provider.getService());
    EXPECT_EQ(errorOf([&] { provider.unregisterService(&bus); }),
              std::make_pair(51u, std::wstring(L"Bus : A1")))
        << "with none registered the text names the given service";
}

TEST(Services, TheFactoriesMakeNewEmptyObjects) {
    EXPECT_NE(createPowerChangeNotifierHub(), nullptr);
    const auto queue = createMessageQueue();
    EXPECT_TRUE(queue->receiveAll().empty());
    EXPECT_FALSE(queue->getWaitable().wait(0));
}

TEST(Services, NoBranderIsMadeWithoutAFactory) {
    struct Manager : IPnPEventManager {
        void addClient(IPnPEventClient*) override {}
        void removeClient(IPnPEventClient*) override {}
        bool handleDeviceEvent(std::uint32_t, void*) override { return true; }
    } manager;
    // Relies on no factory having been set earlier in the process.
    EXPECT_EQ(createUsbDeviceBrander(manager), nullptr);
    setUsbDeviceBranderFactory(
        [](IPnPEventManager&) { return std::make_unique<Identity>("Brander", nullptr); });
    EXPECT_NE(createUsbDeviceBrander(manager), nullptr);
    // Puts back the state without a factory, which the first check above needs if the test is
    // repeated in one process.
    setUsbDeviceBranderFactory(nullptr);
}

} // namespace
} // namespace vx::sys

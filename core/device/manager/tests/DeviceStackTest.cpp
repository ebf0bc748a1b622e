// The device stack against the simulated adapter: which chip class an adapter becomes, and every
// refusal on the way, with nothing of a refused stack left behind.
#include "core/device/chip/KorrenDevice.h"
#include "core/device/chip/PexaDevice.h"
#include "core/device/chip/TindleDevice.h"
#include "core/device/chip/TindleDeviceCommon.h"
#include "core/device/device/DefaultOutputFactory.h"
#include "core/device/device/NullDevice.h"
#include "core/device/manager/tests/ManagerWorld.h"
#include "core/device/manager/tests/SimulatedUsbAdapter.h"
#include "core/device/stack/Vx3DeviceFactory.h"
#include "core/transport/network/tests/ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vx::nazo::vx3::device::test {
namespace {

class FakeEnforcer : public FirmwareCompatibilityEnforcer {
public:
    int enforce(const std::string&, libfirmwareupdater::IDfuInterface& dfu) override {
        ++enforced;
        sawDfu = dfu.isPresent();
        return enforceAnswer;
    }
    int checkCompatibility(const std::string&, bool incompatible,
                           const sys::VersionTriple&) override {
        compatibilityAsked.push_back(incompatible);
        return compatibilityAnswer;
    }

    int enforceAnswer = EnforceResult::NothingToSend;
    int compatibilityAnswer = 0;
    int enforced = 0;
    bool sawDfu = true;
    std::vector<bool> compatibilityAsked;
};

class FakeDfuFactory : public libfirmwareupdater::DfuInterfaceFactory {
public:
    std::unique_ptr<libfirmwareupdater::IDfuInterface> create(const std::string&) override {
        if (makesNone)
            return nullptr;
        return std::make_unique<libfirmwareupdater::AbsentDfuInterface>();
    }
    bool makesNone = false;
};

class RecordingSender : public sys::Sender {
public:
    void send(std::uint32_t message) override { messages.push_back(message); }
    std::vector<std::uint32_t> messages;
};

// Channels whose requests wait `replyWait` microseconds for their reply.
class QuickChannels : public IManagementProtocolIoFactory {
public:
    explicit QuickChannels(std::uint32_t replyWait) : replyWait_(replyWait) {}
    std::unique_ptr<ManagementProtocolIo> create(std::unique_ptr<transport::WriterReader> link,
                                                 sys::IEventDispatcher* dispatcher) override {
        return std::make_unique<ManagementProtocolIoImpl>(std::move(link), dispatcher, replyWait_);
    }

private:
    std::uint32_t replyWait_;
};

nazosim::AdapterDescription described(std::uint8_t family, std::uint32_t sku,
                                      std::vector<std::uint8_t> connectors = {4, 4}) {
    nazosim::AdapterDescription description = nazosim::defaultAdapterDescription();
    description.chipFamily = family;
    description.sku = sku;
    description.outputs.resize(connectors.size());
    for (std::size_t i = 0; i < connectors.size(); ++i)
        description.outputs[i].connectorKind = connectors[i];
    return description;
}

// Public: the table of refusals arranges the fixture through a reference to it.
class DeviceStackTest : public ::testing::Test {
public:
    DeviceStackTest() { describe(described(2, 0x3000)); }

    DeviceStack create(const std::string& name = "USB_sim") {
        return factory_->create(
            name, protocols_, outputs_,
            [this](Device* device) {
                ++destroyed_;
                delete device;
            },
            queue_, std::make_unique<QuickChannels>(replyWait_), *transports_);
    }
    // Requests of one id the adapter has been sent.
    std::size_t requestsOf(std::uint16_t id) {
        std::size_t count = 0;
        adapter_->withAdapter([&](nazosim::Adapter& adapter) {
            for (const Message& request : adapter.requests())
                count += messageIdOf(request) == id ? 1 : 0;
        });
        return count;
    }
    std::size_t requests() {
        std::size_t count = 0;
        adapter_->withAdapter(
            [&](nazosim::Adapter& adapter) { count = adapter.requests().size(); });
        return count;
    }
    // A fresh adapter, transports and device factory (with a model check that has seen nothing).
    void describe(nazosim::AdapterDescription description) {
        factory_.reset();
        transports_.reset();
        adapter_ = std::make_unique<SimulatedUsbAdapter>(std::move(description));
        transports_ = std::make_unique<SimulatedTransportFactory>(*adapter_);
        auto dfu = std::make_unique<FakeDfuFactory>();
        dfu_ = dfu.get();
        factory_ = std::make_unique<Vx3DeviceFactory>(enforcer_, messages_, registrar_,
                                                      std::make_unique<DefaultSkuChecker>(),
                                                      std::move(dfu), clock_);
    }

    sys::assertion::AssertRecorder asserts_;
    sys::properties::PropertiesRegistrarNull noProperties_;
    sys::properties::ThreadSafePropertiesRegistrar registrar_{{}, &noProperties_};
    std::unique_ptr<SimulatedUsbAdapter> adapter_;
    std::unique_ptr<SimulatedTransportFactory> transports_;
    FakeEnforcer enforcer_;
    RecordingSender messages_;
    FakeDfuFactory* dfu_ = nullptr;
    DrainedQueue queue_;
    DefaultDeviceManagementProtocolFactory protocols_;
    DefaultOutputFactory outputs_;
    int destroyed_ = 0;
    std::uint32_t replyWait_ = ManagementProtocolIoImpl::ReplyWaitMicroseconds;
    transport::test::ManualClock clock_;
    std::unique_ptr<Vx3DeviceFactory> factory_;
};

TEST_F(DeviceStackTest, NullNamesGetTheNullDeviceWithoutTouchingAnything) {
    for (const char* name : {"NULLVX3", "NULLVX3#ff"}) {
        DeviceStack stack = create(name);
        ASSERT_EQ(stack.outcome, DeviceOutcome::Built) << name;
        EXPECT_NE(dynamic_cast<NullDevice*>(stack.device.get()), nullptr);
        stack.device.reset();
    }
    EXPECT_EQ(destroyed_, 2) << "the deleter runs for the null device too";
    EXPECT_EQ(enforcer_.enforced, 0);
    EXPECT_EQ(transports_->transportsMade, 0);
    EXPECT_TRUE(messages_.messages.empty());

    enforcer_.enforceAnswer = EnforceResult::UpdateFailed;
    EXPECT_EQ(create("USB_NULLVX3").outcome, DeviceOutcome::NotNow);
    EXPECT_EQ(enforcer_.enforced, 1) << "NULLVX3 inside a name is a real adapter";
}

TEST_F(DeviceStackTest, AKorrenAdapterIsBuiltAndItsDeleterRunsOnce) {
    DeviceStack stack = create();
    ASSERT_EQ(stack.outcome, DeviceOutcome::Built);
    ASSERT_NE(dynamic_cast<KorrenDevice*>(stack.device.get()), nullptr);
    EXPECT_EQ(stack.device->headCount(), 2);
    EXPECT_EQ(stack.device->shared_from_this(), stack.device) << "the device knows its owner";
    EXPECT_EQ(transports_->transportsMade, 2) << "the Korren transport takes over the first";
    ASSERT_FALSE(messages_.messages.empty());
    EXPECT_EQ(messages_.messages.front(), DeviceStackMessage::ConfigurationRead);
    EXPECT_EQ(std::count(messages_.messages.begin(), messages_.messages.end(),
                         DeviceStackMessage::ModelRefused),
              0);
    EXPECT_EQ(enforcer_.compatibilityAsked, std::vector<bool>{false});
    stack.device.reset();
    EXPECT_EQ(destroyed_, 1);
    EXPECT_FALSE(transports_->anyTransportAlive());
}

// The displays of the device's outputs are told to the host under the arrival the transport was
// opened on; the null device is on no bus.
TEST_F(DeviceStackTest, TheDeviceKeepsTheArrivalItsTransportWasOpenedOn) {
    const auto busDevice = std::make_shared<int>(0);
    transports_->arrival = sys::WeakIdentity(busDevice);
    DeviceStack stack = create();
    ASSERT_EQ(stack.outcome, DeviceOutcome::Built);
    EXPECT_TRUE(stack.device->arrival().isOf(busDevice));
    stack.device.reset();
    stack = create("NULLVX3");
    ASSERT_EQ(stack.outcome, DeviceOutcome::Built);
    EXPECT_TRUE(stack.device->arrival().empty());
}

TEST_F(DeviceStackTest, EveryRefusalLeavesNothingBehind) {
    struct Case {
        const char* what;
        std::function<void(DeviceStackTest&)> arrange;
        std::int32_t outcome;
    };
    const Case cases[] = {
        {"the update failed",
         [](DeviceStackTest& t) { t.enforcer_.enforceAnswer = EnforceResult::UpdateFailed; },
         DeviceOutcome::NotNow},
        {"a firmware package was sent",
         [](DeviceStackTest& t) { t.enforcer_.enforceAnswer = EnforceResult::PackageSent; },
         DeviceOutcome::NotUsable},
        {"no transport", [](DeviceStackTest& t) { t.transports_->opens = false; },
         DeviceOutcome::NotNow},
        {"no configuration", [](DeviceStackTest& t) { t.adapter_->breakLink(); },
         DeviceOutcome::NotNow},
        {"no Korren transport", [](DeviceStackTest& t) { t.transports_->korrenOpens = false; },
         DeviceOutcome::NotNow},
        {"too little memory",
         [](DeviceStackTest& t) {
             nazosim::AdapterDescription description = described(2, 0x3000);
             description.memorySize = 64u << 20;
             t.describe(description);
         },
         DeviceOutcome::NotUsable},
        {"a chip family of no class", [](DeviceStackTest& t) { t.describe(described(3, 0x3000)); },
         DeviceOutcome::NotUsable},
        {"an unknown product code", [](DeviceStackTest& t) { t.describe(described(2, 0x7777)); },
         DeviceOutcome::NotUsable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        describe(described(2, 0x3000));
        enforcer_.enforceAnswer = EnforceResult::NothingToSend;
        c.arrange(*this);
        const DeviceStack stack = create();
        EXPECT_EQ(stack.outcome, c.outcome);
        EXPECT_FALSE(stack.device);
        EXPECT_FALSE(transports_->anyTransportAlive());
        EXPECT_EQ(destroyed_, 0);
    }
}

TEST_F(DeviceStackTest, AnIncompatibleFirmwareIsRefusedUnlessTheEnforcerSaysWait) {
    nazosim::AdapterDescription description = described(2, 0x3000);
    description.compatibilityCode = 5;
    for (const auto& [answer, outcome] :
         {std::pair{0, DeviceOutcome::NotUsable}, std::pair{1, DeviceOutcome::NotNow},
          std::pair{2, DeviceOutcome::NotUsable}}) {
        describe(description);
        enforcer_.compatibilityAnswer = answer;
        EXPECT_EQ(create().outcome, outcome) << "answer " << answer;
    }
    EXPECT_EQ(enforcer_.compatibilityAsked, (std::vector<bool>{true, true, true}));
}

TEST_F(DeviceStackTest, ModelRefusalsTellTheMessageQueue) {
    describe(described(2, 0x7777));
    EXPECT_EQ(create().outcome, DeviceOutcome::NotUsable);
    EXPECT_EQ(messages_.messages, (std::vector<std::uint32_t>{DeviceStackMessage::ConfigurationRead,
                                                              DeviceStackMessage::ModelRefused}));

    // The halves of a pair: the first waits until the second has been seen.
    messages_.messages.clear();
    describe(described(2, 0x3004));
    EXPECT_EQ(create().outcome, DeviceOutcome::NotNow);
    EXPECT_EQ(messages_.messages.back(), DeviceStackMessage::ModelRefused);
    EXPECT_FALSE(transports_->anyTransportAlive());
}

TEST_F(DeviceStackTest, APairedAdapterIsBuiltOnceItsPartnerWentThroughTheCheck) {
    describe(described(2, 0x3004));
    EXPECT_EQ(create().outcome, DeviceOutcome::NotNow);
    // The same factory (one model check) meets the partner, then the first again.
    SimulatedUsbAdapter partner(described(2, 0x3005));
    SimulatedTransportFactory partnerTransports(partner);
    DeviceStack second = factory_->create(
        "USB_partner", protocols_, outputs_, [](Device* device) { delete device; }, queue_,
        std::make_unique<ManagementProtocolIoFactory>(), partnerTransports);
    EXPECT_EQ(second.outcome, DeviceOutcome::Built);
    DeviceStack first = create();
    EXPECT_EQ(first.outcome, DeviceOutcome::Built);
}

TEST_F(DeviceStackTest, TheChipFamilyAndTheConnectorsChooseTheDeviceClass) {
    describe(described(0, 0x1000));
    DeviceStack pexa = create();
    EXPECT_NE(dynamic_cast<PexaDevice*>(pexa.device.get()), nullptr);
    pexa.device.reset();

    describe(described(1, 0x2000, {3, 4}));
    DeviceStack hdmi = create();
    EXPECT_NE(dynamic_cast<TindleDeviceCommon*>(hdmi.device.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TindleDevice*>(hdmi.device.get()), nullptr);
    hdmi.device.reset();

    describe(described(1, 0x2000, {3, 5}));
    DeviceStack other = create();
    EXPECT_NE(dynamic_cast<TindleDevice*>(other.device.get()), nullptr);
}

TEST_F(DeviceStackTest, AMissingDfuInterfaceIsAnAssertionAndTheCheckGoesOn) {
    dfu_->makesNone = true;
    EXPECT_EQ(create().outcome, DeviceOutcome::Built);
    EXPECT_EQ(asserts_.count(), 1u);
    EXPECT_EQ(enforcer_.enforced, 1);
    EXPECT_FALSE(enforcer_.sawDfu);
}

// An adapter that leaves its configuration request unanswered is asked again only after a pause
// that doubles with each silence, and nothing is opened for it meanwhile; an answer, or the name
// leaving, ends the pauses.
TEST_F(DeviceStackTest, ASilentAdapterIsAskedForItsConfigurationAgainOnlyAfterAGrowingPause) {
    replyWait_ = 100000;
    adapter_->silence(true);
    EXPECT_EQ(create().outcome, DeviceOutcome::NotNow);
    ASSERT_EQ(requestsOf(MessageId::DeviceConfig), 1u);
    std::size_t asked = 1;
    for (const std::int64_t pauseMs : {2000, 4000, 8000, 16000, 32000, 64000, 64000}) {
        SCOPED_TRACE(pauseMs);
        clock_.advance((pauseMs - 1) * 1000);
        const int transports = transports_->transportsMade;
        EXPECT_EQ(create().outcome, DeviceOutcome::NotNow);
        EXPECT_EQ(requestsOf(MessageId::DeviceConfig), asked) << "asked within its pause";
        EXPECT_EQ(transports_->transportsMade, transports) << "nothing opened within its pause";
        clock_.advance(1000);
        EXPECT_EQ(create().outcome, DeviceOutcome::NotNow);
        EXPECT_EQ(requestsOf(MessageId::DeviceConfig), ++asked) << "asked once its pause is over";
    }
    factory_->forget("USB_sim");
    EXPECT_EQ(create().outcome, DeviceOutcome::NotNow);
    EXPECT_EQ(requestsOf(MessageId::DeviceConfig), ++asked) << "a new arrival is asked at once";

    clock_.advance(2000 * 1000);
    adapter_->silence(false);
    DeviceStack stack = create();
    ASSERT_EQ(stack.outcome, DeviceOutcome::Built);
    stack.device.reset();
    adapter_->silence(true);
    asked = requestsOf(MessageId::DeviceConfig);
    EXPECT_EQ(create().outcome, DeviceOutcome::NotNow);
    clock_.advance(2000 * 1000);
    EXPECT_EQ(create().outcome, DeviceOutcome::NotNow);
    EXPECT_EQ(requestsOf(MessageId::DeviceConfig), asked + 2) << "the answer ended the pauses";
}

// An adapter that stops answering just before its device is torn down holds the teardown for one
// reply wait: the first unanswered request ends the sending.
TEST_F(DeviceStackTest, TheTeardownOfAnAdapterThatStoppedAnsweringWaitsForOneReplyAtMost) {
    replyWait_ = 100000;
    for (const auto& description : {described(2, 0x3000), described(1, 0x2000, {3, 5})}) {
        SCOPED_TRACE(static_cast<int>(description.chipFamily));
        describe(description);
        DeviceStack stack = create();
        ASSERT_EQ(stack.outcome, DeviceOutcome::Built);
        const std::size_t before = requests();
        adapter_->silence(true);
        stack.device.reset();
        EXPECT_EQ(requests() - before, 1u);
    }
}

} // namespace
} // namespace vx::nazo::vx3::device::test

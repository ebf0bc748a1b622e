// A simulated first-generation board on a USB bus of its own, found, opened and drawn on by the
// device manager with its first-generation component: the frames the device window sends decode
// on the board to the picture that was presented.

#include "core/legacy/tests/links/BoardWorld.h"
#include "core/manager/connection/LinkMedium.h"
#include "core/manager/controller/DeviceManager.h"
#include "core/manager/legacy/Da2VadedaManager.h"
#include "core/manager/legacy/tests/EndToEnd.h"
#include "core/manager/nazo/NazoControlRef.h"
#include "core/manager/nazomanager/NazoManagerImpl.h"
#include "core/manager/strategy/DeviceManagerStrategyFactory.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::nazo;
using test::within;

namespace first_generation_board_test {

// The Nazo manager over one USB medium: the board's bus instead of the host's.
class BoardNazoManagerFactory : public NazoManagerFactory {
public:
    explicit BoardNazoManagerFactory(std::unique_ptr<USBConnectionType> type)
        : type_(std::move(type)) {}
    std::unique_ptr<NazoManager> create(const std::vector<ConnectionTypeCreator>&) override {
        auto type = std::make_shared<std::unique_ptr<USBConnectionType>>(std::move(type_));
        std::vector<ConnectionTypeCreator> creators;
        creators.push_back({[type] {
                                return std::unique_ptr<ConnectionType>(
                                    std::make_unique<LinkMedium>("USB", std::move(*type)));
                            },
                            "USB", true});
        return NazoManagerImplFactory().create(creators);
    }

private:
    std::unique_ptr<USBConnectionType> type_;
};

// An EDID of a base block and one extension, with valid checksums.
std::vector<std::uint8_t> boardEdid() {
    std::vector<std::uint8_t> edid(256, 0x11);
    const std::uint8_t header[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    std::copy(header, header + 8, edid.begin());
    edid[126] = 1;
    std::uint8_t sum = 0;
    for (int i = 0; i < 127; ++i)
        sum = static_cast<std::uint8_t>(sum + edid[static_cast<std::size_t>(i)]);
    edid[127] = static_cast<std::uint8_t>(0x100 - sum);
    return edid;
}

} // namespace first_generation_board_test

using namespace first_generation_board_test;

// The board on its bus, and a device manager whose only medium is that bus and whose only
// component is the first-generation one.
class FirstGenerationBoardTest : public ::testing::Test {
protected:
    FirstGenerationBoardTest() : world(boardSetup()) {
        usb = world.type.get();
        DeviceManagerStrategyFactory::ComponentFactories factories;
        factories.firstGeneration = createFirstGenerationComponentFactory(&messages, registrar);
        manager = createDeviceManager(std::make_unique<DeviceManagerStrategyFactory>(
            std::move(factories), std::make_unique<BoardNazoManagerFactory>(std::move(world.type)),
            1, &messages, std::vector<ConnectionTypeCreator>{}));
        manager->DeviceManager::LocatorSource::addHandler(&availability);
    }
    ~FirstGenerationBoardTest() override {
        manager->DeviceManager::LocatorSource::removeHandler(&availability);
        manager.reset();
    }
    static nazosim::BoardSetup boardSetup() {
        nazosim::BoardSetup setup;
        setup.edid = boardEdid();
        return setup;
    }
    std::size_t announcements(const std::string& event) { return availability.count(event); }
    // What a query-remove of the board's Plug and Play path does: announce the removal with a
    // flag that the remover waits on.
    std::shared_ptr<sys::Flag> queryRemove() {
        auto flag = std::make_shared<sys::Flag>(false, true);
        usb->notify(
            LinkNotificationEvent{"0120-FG1", LinkNotificationEvent::Removal, flag, nullptr});
        return flag;
    }

    const std::string id = "USB_0120-FG1^0";
    os::testing::ScopedSystemRoot root;
    test::BoardWorld world;
    USBConnectionType* usb = nullptr;
    sys::MessageQueue messages;
    sys::properties::PropertiesRegistrarNull noProperties;
    sys::properties::ThreadSafePropertiesRegistrar registrar{{}, &noProperties};
    test::Availability availability;
    std::unique_ptr<DeviceManager> manager;
};

TEST_F(FirstGenerationBoardTest, TheDeviceManagerShowsTheCanvasOnTheBoard) {
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return announcements("1 " + id) == 1; }))
        << "the board is announced";

    std::shared_ptr<NazoControl> control = manager->create(NazoId::fromString(id), false);
    ASSERT_TRUE(control);
    EXPECT_EQ(control->getState(), 3);
    control->setMode(sys::VideoMode(sys::VideoTiming(640, 480, 60), 16), false);
    ASSERT_EQ(control->getCurrentMode().horizontal.active, 640);

    const std::vector<std::uint16_t> picture = test::testPicture(640, 480);
    const auto surface = test::pictureSurface(picture, 640, 480);
    test::presentFrame(*control, *surface, 640, 480);
    if (HasFatalFailure())
        return;
    // Frames end without waiting for the board; a blanking change waits, and the board executes
    // what it received at the end of that batch.
    control->setBlankingMode(viewer::nazo::nazotypes::BlankingMode::None);

    EXPECT_EQ(world.board.drain(), 0u) << "every command decodes";
    EXPECT_EQ(world.board.displayed16(), picture);

    // A removal waits for the control to be let go.
    const std::shared_ptr<sys::Flag> removal = queryRemove();
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return announcements("4 " + id) == 1; }));
    EXPECT_FALSE(removal->wait(0));
    control.reset();
    EXPECT_TRUE(removal->wait(10000000)) << "released with the last control";
}

TEST_F(FirstGenerationBoardTest, ARemovalOfABoardNobodyOpenedIsNotHeldUp) {
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return announcements("1 " + id) == 1; }));
    const std::shared_ptr<sys::Flag> removal = queryRemove();
    EXPECT_TRUE(removal->wait(10000000)) << "far sooner than the remover's 15 s";
}

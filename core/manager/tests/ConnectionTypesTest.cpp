/*
 * Checks how connection names and the table of known media fit together: a name matched against a
 * keyword yields an address and a parameter, and a table entry creates the medium for its keyword.
 * The media are then asked for descriptions, presence and first-generation facades, and a device's
 * description block and status text are compared field by field. The last test drives a link type
 * directly to see what its medium passes on. The USB medium's creator is never called here, as it
 * would need the host's bus.
 */
#include "core/legacy/device/Nazo.h"
#include "core/legacy/links/NullConnectionTypes.h"
#include "core/manager/connection/ConnectionName.h"
#include "core/manager/connection/KnownConnectionTypes.h"
#include "core/manager/connection/LinkMedium.h"
#include "core/manager/connection/NullConnectionType.h"
#include "core/manager/nazo/AdapterInfo.h"
#include "core/sys/errors/Exceptions.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace vx::nazo {
namespace {

TEST(ConnectionName, KeywordTakesParameterAndAddress) {
    struct Case {
        const char* name;
        const char* keyword;
        bool matches;
        const char* address;
        std::uint32_t parameter;
    };
    // The parameter is the upper-case hexadecimal number after "#": "USB#1F_x" gives 0x1F. Without
    // "#" it is 0x200, but "#" with no digits gives 0, and twelve F's stop at 0xFFFFFFFF instead
    // of wrapping. After the keyword and number the name must end or go on with "_", which is why
    // "USBX_x" fails. Only the first "_" separates, so "USB_a_b" keeps the address "a_b", and an
    // empty keyword matches nothing.
    const Case cases[] = {
        {"USB_x", "USB", true, "x", 0x200},
        {"USB#1F_x", "USB", true, "x", 0x1F},
        {"USB", "USB", true, "", 0x200},
        {"USB#1F", "USB", true, "", 0x1F},
        {"USB#", "USB", true, "", 0},
        {"USB#1f_x", "USB", false, "", 0}, // lower case ends the number, then no "_"
        {"USB#FFFFFFFFFFFF_x", "USB", true, "x", 0xFFFFFFFF},
        {"USBX_x", "USB", false, "", 0},
        {"IPAD_10.0.0.1", "IP", false, "", 0},
        {"IPAD_10.0.0.1", "IPAD", true, "10.0.0.1", 0x200},
        {"NULLVX3", "NULL", false, "", 0},
        {"NULLVX3", "NULLVX3", true, "", 0x200},
        {"xUSB_x", "USB", false, "", 0},
        {"USB_a_b", "USB", true, "a_b", 0x200},
        {"USB_x", "", false, "", 0},
    };
    for (const Case& c : cases) {
        ConnectionAddress address;
        ASSERT_EQ(matchConnectionName(c.name, c.keyword, address), c.matches) << c.name;
        // The address and parameter are checked only after a match; the values in the failing rows
        // are fillers and promise nothing.
        if (!c.matches)
            continue;
        EXPECT_EQ(address.address, c.address) << c.name;
        EXPECT_EQ(address.parameter, c.parameter) << c.name;
    }
}

TEST(ConnectionName, EveryMediumNamesItsDevicesWithItsKeyword) {
    EXPECT_EQ(buildConnectionName("USB", "1f-2"), "USB_1f-2");
    // A bare address would resolve to no medium, so network devices carry their keyword too.
    EXPECT_EQ(buildConnectionName("IP", "10.0.0.1"), "IP_10.0.0.1");
    // The built name must parse back to the address it was made from, dots included.
    ConnectionAddress address;
    EXPECT_TRUE(matchConnectionName(buildConnectionName("IP", "10.0.0.1"), "IP", address));
    EXPECT_EQ(address.address, "10.0.0.1");
}

TEST(KnownConnectionTypes, TwelveKeywordsInOrderWithOnlyTheTabletOffByDefault) {
    const std::vector<ConnectionTypeCreator> table = knownConnectionTypes();
    const char* const keywords[] = {"IP",      "IPAD", "VX3IP",   "USB",  "FILE",    "FILEX",
                                    "CAPTURE", "PIPE", "PIPEVX3", "NULL", "NULLVX3", "NULLUSB"};
    // Stops the test on a wrong size, since keywords[i] below would otherwise read past the array
    // if the table grew.
    ASSERT_EQ(table.size(), std::size(keywords));
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].keyword, keywords[i]);
        EXPECT_EQ(table[i].enabledByDefault, table[i].keyword != "IPAD") << keywords[i];
        // Shows only that a creator function is stored, not that it makes a medium: those of "IP"
        // and "IPAD" return null when called.
        EXPECT_TRUE(static_cast<bool>(table[i].create)) << keywords[i];
    }
    // The media that touch files or serve a pipe need a machine setting of their own.
    for (const char* guarded : {"FILE", "FILEX", "CAPTURE", "PIPE", "PIPEVX3"})
        EXPECT_TRUE(isGuardedConnectionType(guarded)) << guarded;
    // Being guarded is independent of enabledByDefault: "FILE" is on in the table and still
    // guarded, while "IPAD" is off and not guarded.
    for (const char* open : {"IP", "IPAD", "USB", "NULL", "NULLVX3", "NULLUSB", "VX3IP"})
        EXPECT_FALSE(isGuardedConnectionType(open)) << open;
}

TEST(KnownConnectionTypes, NullMediaAreDistinctObjectsDescribingTheirGeneration) {
    const std::vector<ConnectionTypeCreator> table = knownConnectionTypes();
    // Returns a copy of the creator, so it does not depend on the table. An unknown keyword gives
    // an empty std::function, and calling that throws std::bad_function_call, which fails the
    // test.
    auto creatorOf = [&](const std::string& keyword) {
        for (const ConnectionTypeCreator& creator : table)
            if (creator.keyword == keyword)
                return creator.create;
        return std::function<std::unique_ptr<ConnectionType>()>();
    };
    const auto first = creatorOf("NULLVX3")();
    const auto second = creatorOf("NULLVX3")();
    ASSERT_TRUE(first && second);
    // Both objects are alive here, so different addresses prove that the creator makes a new
    // medium on each call.
    EXPECT_NE(first.get(), second.get());
    const auto usb = creatorOf("NULLUSB")();
    const auto network = creatorOf("VX3IP")();
    // typeid has to see the object through a reference to give its dynamic type; applied to the
    // unique_ptr it would be equal for all media.
    const auto& firstType = *first;
    const auto& usbType = *usb;
    const auto& networkType = *network;
    EXPECT_EQ(typeid(usbType), typeid(firstType));
    EXPECT_EQ(typeid(networkType), typeid(firstType));

    const auto null = creatorOf("NULL")();
    // The port tells the generations apart: 512 for the first, 0x3000 (12288) for the current one.
    EXPECT_EQ(null->describeDevice("x").port, 512);
    EXPECT_EQ(first->describeDevice("x").port, 0x3000);
    EXPECT_EQ(first->describeDevice("x").name, "x");
    EXPECT_EQ(first->locality(), ConnectionType::Local);
    EXPECT_TRUE(first->isPresent("anything"));
    // Starts with one entry, so the emptiness check proves that listDevices() clears the caller's
    // vector rather than just adding nothing.
    std::vector<AdapterInfo> devices(1);
    first->listDevices(devices);
    EXPECT_TRUE(devices.empty());
}

// What opening a first-generation facade gives on every medium that needs no hardware, a file or
// a switch: the first-generation null medium a facade over a null link, the current-generation
// shells code 6 (their component builds the device itself).
TEST(KnownConnectionTypes, EveryDevicelessMediumOpensWhatItsGenerationAllows) {
    struct Row {
        const char* keyword;
        bool opens;
    };
    const Row rows[] = {{"NULL", true},     {"PIPE", true},     {"PIPEVX3", true},
                        {"NULLVX3", false}, {"NULLUSB", false}, {"VX3IP", false}};
    for (const Row& row : rows) {
        std::unique_ptr<ConnectionType> medium;
        // The table is a temporary that lives only as long as the loop; the medium is owned
        // separately and outlives it.
        for (const ConnectionTypeCreator& creator : knownConnectionTypes())
            if (creator.keyword == row.keyword)
                medium = creator.create();
        ASSERT_TRUE(medium) << row.keyword;
        if (row.opens) {
            std::unique_ptr<Nazo> facade;
            EXPECT_NO_THROW(facade = medium->createNazo("gen61", 512, false, {})) << row.keyword;
            EXPECT_TRUE(facade) << row.keyword;
        } else {
            // Caught by hand because the error code matters, not just the exception type.
            // ADD_FAILURE() is reached only when nothing was thrown.
            try {
                medium->createNazo("gen61", 512, false, {});
                ADD_FAILURE() << row.keyword << " opened a first-generation facade";
            } catch (const sys::ErrorCodeException& error) {
                EXPECT_EQ(error.getCode(), 6) << row.keyword;
            }
        }
    }
}

TEST(AdapterInfo, DescriptionBlockGivesTheFieldsAndShortBlocksFailWithCodeSeven) {
    // Two-byte fields are high byte first: bytes 20 and 21 give the word 0x1234, bytes 28 and 29
    // the port 0x3000. Bytes 24 to 27 are the four parts of the client address. Byte 29 is the
    // last one read, so 30 bytes are the least that will do.
    std::vector<std::uint8_t> block(30, 0);
    block[20] = 0x12;
    block[21] = 0x34;
    block[22] = 5;
    block[23] = 6;
    block[24] = 192;
    block[25] = 168;
    block[26] = 0;
    block[27] = 7;
    block[28] = 0x30;
    block[29] = 0x00;
    const AdapterInfo info = adapterInfoFromDescription(block, "NULLVX3");
    EXPECT_EQ(info.name, "NULLVX3");
    EXPECT_EQ(info.infoWord, 0x1234);
    EXPECT_EQ(info.infoByte2, 5);
    EXPECT_EQ(info.infoByte, 6);
    EXPECT_EQ(info.address, "192.168.0.7");
    EXPECT_EQ(info.port, 0x3000);

    block[24] = block[25] = block[27] = 0;
    EXPECT_EQ(adapterInfoFromDescription(block, "n").address, "");

    block.resize(29);
    try {
        adapterInfoFromDescription(block, "n");
        ADD_FAILURE() << "a 29-byte block was accepted";
    } catch (const sys::ErrorCodeException& error) {
        EXPECT_EQ(error.getCode(), 7);
    }
}

TEST(AdapterInfo, StatusTextEndsWithTheDashesAfterTheClientLine) {
    AdapterInfo info;
    info.name = "USB_1f";
    // Larger than 2147483647, so the text would show a negative number if the value were printed
    // as signed.
    info.extra = 4000000000u;
    EXPECT_EQ(info.statusText(), "---- Device status ----\n\tPID:\t4000000000\n\tAddress:\tUSB_1f\n"
                                 "\tClient:\t\n-----------------------");
    info.address = "10.0.0.2";
    EXPECT_NE(info.statusText().find("\tClient:\t10.0.0.2\n"), std::string::npos);
}

TEST(KnownConnectionTypes, FirstGenerationLinksServeTheirMediaAndNetworkMediaAreMissing) {
    const std::vector<ConnectionTypeCreator> table = knownConnectionTypes();
    for (const ConnectionTypeCreator& creator : table) {
        if (creator.keyword == "USB")
            continue; // the host's bus, which this test does not provide
        const std::unique_ptr<ConnectionType> medium = creator.create();
        EXPECT_EQ(static_cast<bool>(medium), creator.keyword != "IP" && creator.keyword != "IPAD")
            << creator.keyword;
    }
    // Index 8 relies on the table order checked in the keyword test; the assertion after it stops
    // the test if the entry has moved.
    const std::unique_ptr<ConnectionType> pipe = table[8].create();
    ASSERT_EQ(table[8].keyword, "PIPEVX3");
    EXPECT_TRUE(pipe->isPresent("anything"));
    EXPECT_EQ(pipe->describeDevice("x").port, 0x3000);
}

// A link type's notifications come out of the medium with their flags.
TEST(LinkMedium, RelaysArrivalsAndRemovalsWithTheirFlags) {
    struct Recorder : sys::EventTemplate<DeviceNotificationEvent>::Handler {
        void handle(const sys::EventTemplate<DeviceNotificationEvent>::Source*,
                    const DeviceNotificationEvent& event) override {
            events.push_back(event);
        }
        std::vector<DeviceNotificationEvent> events;
    } recorder;
    auto links = std::make_unique<NullLinkConnectionType>();
    // Taken before the move: the medium owns the link type from then on, and the reference stays
    // good as long as the medium lives.
    NullLinkConnectionType& raw = *links;
    LinkMedium medium("NULL", std::move(links));
    // Nobody is subscribed yet, so this one is lost; it is not kept and replayed when the handler
    // is added.
    raw.notify({"early", LinkNotificationEvent::Arrival, nullptr, nullptr});
    medium.addHandler(&recorder);
    const auto query = std::make_shared<sys::Flag>(false, true);
    raw.notify({"a", LinkNotificationEvent::Arrival, nullptr, nullptr});
    raw.notify({"a", LinkNotificationEvent::Removal, query, nullptr});
    medium.removeHandler(&recorder);
    raw.notify({"late", LinkNotificationEvent::Arrival, nullptr, nullptr});
    // Exactly two events: "early" and "late" fall outside the subscription. The size is asserted
    // first because the entries are indexed next.
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[0].connectionName, "a");
    EXPECT_EQ(recorder.events[0].kind, DeviceNotificationEvent::Arrived);
    EXPECT_EQ(recorder.events[1].kind, DeviceNotificationEvent::Leaving);
    // The medium hands on the same flag object, so whoever raises it wakes the one who sent it
    // with the removal.
    EXPECT_EQ(recorder.events[1].removalFlag, query);

    EXPECT_TRUE(medium.isPresent("x"));
    EXPECT_EQ(medium.describeDevice("x").port, 512);
    EXPECT_TRUE(medium.createNazo("x", 512, false, {})) << "a null link makes a facade";
}

} // namespace
} // namespace vx::nazo

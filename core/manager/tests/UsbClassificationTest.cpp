/*
 * Checks how USB devices are sorted into adapter generations and firmware update mode from their
 * descriptors alone. The helpers build a configuration around one interface setting, a fake device
 * serves it, and a fake bus lists such devices. The first test puts single devices through the
 * three interface predicates and the lookup of a first setting. The second runs the bus searches
 * over a mixed list and compares both content and order.
 */
#include "core/legacy/links/UsbClassification.h"
#include "core/platform/branding/BrandingInterfaces.h"
#include "core/platform/usb/descriptors/ConfigurationQueries.h"

#include <gtest/gtest.h>

namespace vx::nazo {
namespace {

// A device with one configuration whose interface 0 has the settings given.
class DescribedDevice : public sys::usb::BaseDevice {
public:
    // Only the vendor id and the configuration vary between test devices; the other numbers are
    // fixed for all of them.
    DescribedDevice(std::uint16_t vendorId, sys::usb::ConfigDescriptor configuration)
        : BaseDevice(1, vendorId, 0x1F, 0x200), configuration_(std::move(configuration)) {}
    std::string product() const override { return {}; }
    std::string manufacturer() const override { return {}; }
    std::string serialNumber() const override { return {}; }
    std::string getStringDescriptor(std::uint8_t) override { return {}; }
    const sys::usb::ConfigDescriptor& getConfiguration() const override { return configuration_; }
    // There is no handle to give out, so classification has to work without opening the device.
    std::shared_ptr<sys::usb::Handle> open() override { return nullptr; }

private:
    sys::usb::ConfigDescriptor configuration_;
};

class ListedBus : public sys::usb::Bus {
public:
    // Hands out the list in the order the test stored it, which the order checks below rely on.
    std::vector<std::shared_ptr<sys::usb::Device>> getDevices() override { return devices; }
    std::string getName() override { return "test"; }
    std::vector<std::shared_ptr<sys::usb::Device>> devices;
};

sys::usb::AlternateSetting setting(std::uint8_t cls, std::uint8_t sub, std::uint8_t protocol,
                                   std::size_t endpoints) {
    sys::usb::AlternateSetting alternate;
    alternate.interfaceClass = cls;
    alternate.interfaceSubClass = sub;
    alternate.interfaceProtocol = protocol;
    // Only the number of endpoints matters here, so they stay default-constructed.
    alternate.endpoints.resize(endpoints);
    return alternate;
}

sys::usb::ConfigDescriptor oneSetting(const sys::usb::AlternateSetting& first,
                                      std::uint8_t configurationValue = 1) {
    sys::usb::Configuration configuration;
    configuration.configurationValue = configurationValue;
    // The second setting is a decoy that would pass as first generation. If the code under test
    // read it instead of the first, the "no endpoint" row, for example, would fail.
    configuration.interfaces.push_back({first, setting(0xFF, 0, 0, 2)});
    return {configuration};
}

constexpr std::uint16_t Maker = tk::branding::makerUsbVendorId;

TEST(UsbClassification, ReadsTheFirstSettingOfInterfaceZeroOfConfigurationOne) {
    struct Case {
        const char* what;
        std::uint16_t vendor;
        sys::usb::ConfigDescriptor configuration;
        bool vx3, firstGeneration, firmware;
    };
    // The rows change one property at a time: protocol 3 or 0 tells the generations apart,
    // vendor-class interfaces need an endpoint and subclass 0, and DFU must have no endpoint.
    // Configuration value 2 or an empty descriptor matches nothing.
    const Case cases[] = {
        {"protocol 3", Maker, oneSetting(setting(0xFF, 0, 3, 1)), true, false, false},
        {"protocol 0", Maker, oneSetting(setting(0xFF, 0, 0, 2)), false, true, false},
        {"no endpoint", Maker, oneSetting(setting(0xFF, 0, 0, 0)), false, false, false},
        {"subclass 1", Maker, oneSetting(setting(0xFF, 1, 3, 1)), false, false, false},
        {"DFU", Maker, oneSetting(setting(0xFE, 1, 2, 0)), false, false, true},
        {"DFU with endpoint", Maker, oneSetting(setting(0xFE, 1, 2, 1)), false, false, false},
        {"other vendor", 0x1234, oneSetting(setting(0xFF, 0, 3, 1)), false, false, false},
        {"configuration 2 only", Maker, oneSetting(setting(0xFF, 0, 3, 1), 2), false, false, false},
        {"no configuration", Maker, {}, false, false, false},
    };
    for (const Case& c : cases) {
        const DescribedDevice device(c.vendor, c.configuration);
        EXPECT_EQ(isVx3Interface(device), c.vx3) << c.what;
        EXPECT_EQ(isFirstGenerationInterface(device), c.firstGeneration) << c.what;
        EXPECT_EQ(isFirmwareUpdateInterface(device), c.firmware) << c.what;
    }
    // Interface 0 exists here but has no alternate setting, so the lookup must give null rather
    // than read the front of an empty list.
    sys::usb::Configuration noSettings;
    noSettings.configurationValue = 1;
    noSettings.interfaces.emplace_back();
    const DescribedDevice empty(Maker, {noSettings});
    EXPECT_EQ(sys::usb::firstAlternateSetting(empty, 0), nullptr);
    // Interface 1 is past the end, as the helper creates interface 0 alone.
    EXPECT_EQ(sys::usb::firstAlternateSetting(
                  DescribedDevice(Maker, oneSetting(setting(0xFF, 0, 3, 1))), 1),
              nullptr);
}

TEST(UsbClassification, FindsAdaptersOfEachGenerationInBusOrder) {
    ListedBus bus;
    auto vx3 = std::make_shared<DescribedDevice>(Maker, oneSetting(setting(0xFF, 0, 3, 1)));
    auto old = std::make_shared<DescribedDevice>(Maker, oneSetting(setting(0xFF, 0, 0, 1)));
    auto foreign = std::make_shared<DescribedDevice>(0x1234, oneSetting(setting(0xFF, 0, 3, 1)));
    auto dfu = std::make_shared<DescribedDevice>(Maker, oneSetting(setting(0xFE, 0, 0, 0)));
    // The foreign device stands between the two matches, so the result shows that filtering keeps
    // the bus order.
    bus.devices = {old, foreign, vx3, dfu};
    using Devices = std::vector<std::shared_ptr<sys::usb::Device>>;
    EXPECT_EQ(findVx3UsbDevices(bus), Devices{vx3});
    // The wider search returns protocol 3 devices too, although isFirstGenerationInterface refuses
    // them. The extra parentheses keep the comma in the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(findFirstGenerationUsbDevices(bus), (Devices{old, vx3}));
}

} // namespace
} // namespace vx::nazo

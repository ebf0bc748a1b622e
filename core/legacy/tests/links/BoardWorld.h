/*
 * Builds configuration files byte by byte and wires a simulated board, a USB bus and a connection
 * type together for one test. BoardWorld writes the file first, announces the board on the bus and
 * then creates the connection type over both. Teardown runs the other way: the type goes, the
 * board leaves the bus, and the folder is deleted.
 */
#pragma once
// One simulated first-generation board announced on a USB bus of its own, and a USB connection
// type over that bus whose configuration files lie in a folder of the test's own.

#include "core/legacy/links/USBConnectionType.h"
#include "core/platform/usb/BusVxid.h"
#include "core/platform/usb/DeviceVxid.h"
#include "tools/nazosim/legacy/FirstGenerationBoard.h"
#include "tools/vxhost/HostTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vx::nazo::test {

using Bytes = std::vector<std::uint8_t>;

// A record is a tag byte, the payload length in four bytes, most significant first, and the
// payload. Tag 3 with the payload 01 01 20 becomes 03 00 00 00 03 01 01 20.
inline Bytes ncfRecord(std::uint8_t tag, const Bytes& payload) {
    const auto n = static_cast<std::uint32_t>(payload.size());
    Bytes bytes = {tag, static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                   static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// A configuration file for product 0x0120 revision 3 with one configuration of the clock (in
// units of 5 kHz) and a bit stream of the size.
inline Bytes ncfFile(std::uint16_t clockUnits, std::size_t bitStreamSize) {
    Bytes file = ncfRecord(1, {0, 1});
    for (const Bytes& part :
         {ncfRecord(3, {1, 0x01, 0x20}), ncfRecord(6, {1, 0x00, 0x03}),
          ncfRecord(5, {0, 0, 0x03, 0x42}),
          ncfRecord(17, {1, 0, 0, 0, 0, 1, static_cast<std::uint8_t>(clockUnits >> 8),
                         static_cast<std::uint8_t>(clockUnits), 0, 9, 9, 9, 9, 0, 7, 1, 2, 3, 4}),
          ncfRecord(16, Bytes(bitStreamSize, 0x5A))})
        file.insert(file.end(), part.begin(), part.end());
    return file;
}

// Works only inside a running test, since the test's name is part of the path. Anything left there
// by an earlier run is removed first. The same name within one test gives the same folder, so a
// second BoardWorld would empty the first one's.
inline std::string freshFolder(const std::string& name) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("vx-legacy-" + name + "-" +
                         std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

struct BoardWorld {
    explicit BoardWorld(nazosim::BoardSetup setup, const Bytes& configuration = {})
        : board(std::move(setup)), folder(freshFolder("ncf")) {
        // Without configuration bytes the folder stays empty. The inner scope closes the file
        // before the connection type is created.
        if (!configuration.empty()) {
            std::ofstream out(std::filesystem::path(folder) / "board.ncf", std::ios::binary);
            out.write(reinterpret_cast<const char*>(configuration.data()),
                      static_cast<std::streamsize>(configuration.size()));
        }
        device = std::make_unique<host::ScriptedDevice>(board.script());
        EXPECT_EQ(bus->deviceArrived(device->hostDevice(), &table.usb, sys::usb::createDevice), 0);
        type = std::make_unique<USBConnectionType>(bus, folder);
    }
    ~BoardWorld() {
        type.reset();
        leave();
        std::filesystem::remove_all(folder);
    }
    // Unplugs the board. A test may call it early; the flag keeps the destructor from removing the
    // device a second time.
    void leave() {
        if (device && present) {
            bus->deviceRemoved(device->hostDevice());
            present = false;
        }
    }

    host::HostTable table{host::scriptedUsbServices()};
    nazosim::FirstGenerationBoard board;
    std::string folder;
    std::unique_ptr<host::ScriptedDevice> device;
    std::shared_ptr<sys::usb::BusVxid> bus = std::make_shared<sys::usb::BusVxid>();
    std::unique_ptr<USBConnectionType> type;
    bool present = true;
};

} // namespace vx::nazo::test

/*
 * Checks the identity given to a display device and how that identity survives repeated
 * enumerations. The tests fill raw device records, turn them into GdiDisplayId values with
 * makeGdiDisplayId and compare their texts or pass them to a DisplayIdManager. The manager's
 * update takes a whole enumeration, and find then returns a pointer to the stored identity.
 * Comparing these pointers across updates shows whether an identity was refreshed in place or a
 * new one was made.
 */
#include "setup/support/display/DisplayIdManager.h"

#include "core/sys/assert/AssertObserver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <stdexcept>

namespace vx::sys::display {
namespace {

// The strings are copied without a length check, so they must fit the fixed fields; deviceName has
// 32 characters, its zero included.
os::display::DisplayDeviceRecord deviceRecord(const char* name, const char* key, const char* id,
                                              const char* description = "Vextrel USB Display") {
    os::display::DisplayDeviceRecord device;
    std::strcpy(device.deviceName, name);
    std::strcpy(device.deviceKey, key);
    std::strcpy(device.deviceId, id);
    std::strcpy(device.deviceString, description);
    return device;
}

// Counts failed asserts while it is in scope. It puts the earlier observer back when destroyed, so
// nested counters must end in reverse order of their creation.
class AssertCounter : public assertion::AssertObserver {
public:
    AssertCounter() { previous_ = assertion::setAssertObserver(this); }
    ~AssertCounter() override { assertion::setAssertObserver(previous_); }
    void failed(const std::wstring*, const std::wstring&, std::uint32_t) override { ++count; }
    int count = 0;

private:
    assertion::AssertObserver* previous_ = nullptr;
};

constexpr char KeyA[] = "\\Registry\\Machine\\System\\Video\\{A}\\0000";
constexpr char KeyB[] = "\\Registry\\Machine\\System\\Video\\{B}\\0000";

TEST(DisplayId, TextsNameTheNumberTheIndexAndTheDevice) {
    const GdiDisplayId second =
        makeGdiDisplayId(deviceRecord("\\\\.\\DISPLAY2", KeyA, "PCI\\1"), 3, 2, 3);
    EXPECT_EQ(second.toShortString(), "DisplayId: 2");
    EXPECT_EQ(second.toString(), "DisplayId: 2 displayDeviceIndex: 3 Name: \\\\.\\DISPLAY2");
    std::ostringstream written;
    // Writing through a reference to the base must still give the full text of the GDI identity,
    // device name included.
    written << static_cast<const DisplayId&>(second);
    EXPECT_EQ(written.str(), second.toString());
    // With display number -1 this record is named "Mirror" instead of by a number.
    EXPECT_EQ(makeGdiDisplayId(deviceRecord("\\\\.\\DISPLAYV1", KeyB, "ROOT\\M"), 1, -1, 1)
                  .toShortString(),
              "Mirror");
    EXPECT_EQ(second.deviceKey(), KeyA);
    EXPECT_EQ(second.deviceString(), "Vextrel USB Display");
    EXPECT_EQ(second.enumerationIndex(), 3);
}

TEST(DisplayId, AFieldWithoutItsZeroEndsAtTheFieldsEnd) {
    os::display::DisplayDeviceRecord device = deviceRecord("x", KeyA, "id");
    // Fills the 32 characters and leaves no zero, so a reader that looked for one would run on
    // into the next field.
    std::memset(device.deviceName, 'N', sizeof device.deviceName);
    const GdiDisplayId id = makeGdiDisplayId(device, 0, 1, 0);
    EXPECT_EQ(id.deviceName(), std::string(32, 'N'));
    EXPECT_EQ(id.deviceString(), "Vextrel USB Display");
}

TEST(DisplayId, RecognisesOnlyTheVgaFallbackDevice) {
    struct Case {
        const char* key;
        const char* description;
        bool vgaSave;
    };
    // A match needs an empty description and a key ending in VgaSave\Device0, in exactly this
    // case. A bare "VgaSave" or the spelling "vgasave" is turned down, and so is a right key with
    // the description "Standard VGA".
    for (const Case& c :
         {Case{"\\Registry\\Machine\\System\\Services\\VgaSave\\Device0", "", true},
          Case{"VgaSave\\Device0", "", true},
          Case{"\\Services\\VgaSave\\Device0", "Standard VGA", false}, Case{"VgaSave", "", false},
          Case{"\\Services\\vgasave\\Device0", "", false},
          Case{"\\Services\\VgaSave", "", false}}) {
        EXPECT_EQ(isVgaSave(makeGdiDisplayId(
                      deviceRecord("\\\\.\\DISPLAY1", c.key, "", c.description), 0, 1, 0)),
                  c.vgaSave)
            << c.key;
    }
}

TEST(DisplayIdManager, TheSameDevicesTwiceKeepTheirIdentities) {
    DisplayIdManager manager;
    const std::vector<GdiDisplayId> ids = {
        makeGdiDisplayId(deviceRecord("\\\\.\\DISPLAY1", KeyA, "PCI\\1"), 0, 1, 0),
        makeGdiDisplayId(deviceRecord("\\\\.\\DISPLAY2", KeyB, "USB\\2"), 1, 2, 1)};
    EXPECT_EQ(manager.find(ids[0]), nullptr);
    manager.update(ids);
    GdiDisplayId* first = manager.find(ids[0]);
    GdiDisplayId* second = manager.find(ids[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // A second update with equal devices must keep the stored objects at their addresses, because
    // callers may hold the pointers that find gave them.
    manager.update(ids);
    EXPECT_EQ(manager.find(ids[0]), first);
    EXPECT_EQ(manager.find(ids[1]), second);
}

// update recognises a device by key, id and index, and takes over its new number and name. find is
// stricter: once DISPLAY2 has become DISPLAY1, looking up the old identity gives null.
TEST(DisplayIdManager, ARenumberedDeviceIsRefreshedInPlace) {
    DisplayIdManager manager;
    const GdiDisplayId before =
        makeGdiDisplayId(deviceRecord("\\\\.\\DISPLAY2", KeyB, "USB\\2"), 1, 2, 1);
    manager.update({before});
    GdiDisplayId* held = manager.find(before);
    const GdiDisplayId after =
        makeGdiDisplayId(deviceRecord("\\\\.\\DISPLAY1", KeyB, "USB\\2"), 1, 1, 1);
    manager.update({after});
    EXPECT_EQ(manager.find(after), held);
    EXPECT_EQ(held->displayNumber(), 1);
    EXPECT_EQ(held->deviceName(), "\\\\.\\DISPLAY1");
    EXPECT_EQ(manager.find(before), nullptr);

    // The same key and id at another index is another device.
    const GdiDisplayId moved =
        makeGdiDisplayId(deviceRecord("\\\\.\\DISPLAY3", KeyB, "USB\\2"), 2, 3, 2);
    manager.update({moved});
    EXPECT_NE(manager.find(moved), held);
    EXPECT_NE(manager.find(moved), nullptr);
}

TEST(DisplayIdManager, ARefreshMatchingTwoIdentitiesFailsAfterAddingTheNewOnes) {
    DisplayIdManager manager;
    AssertCounter asserts;
    // Two records of one device in one enumeration are both new.
    manager.update({makeGdiDisplayId(deviceRecord("\\\\.\\DISPLAY1", KeyA, "PCI\\1"), 0, 1, 0),
                    makeGdiDisplayId(deviceRecord("\\\\.\\DISPLAYX", KeyA, "PCI\\1"), 0, 1, 0)});
    const GdiDisplayId added =
        makeGdiDisplayId(deviceRecord("\\\\.\\DISPLAY9", KeyB, "USB\\9"), 5, 9, 5);
    // Has the key, id and index of both stored records but the number 4, so it equals neither and
    // could refresh either.
    const GdiDisplayId renumbered =
        makeGdiDisplayId(deviceRecord("\\\\.\\DISPLAY1", KeyA, "PCI\\1"), 0, 4, 0);
    EXPECT_THROW(manager.update({renumbered, added}), std::logic_error);
    EXPECT_EQ(asserts.count, 1);
    // The new device comes after the ambiguous one in the list and is stored all the same, so the
    // failure must come after the additions.
    EXPECT_NE(manager.find(added), nullptr);
}

} // namespace
} // namespace vx::sys::display

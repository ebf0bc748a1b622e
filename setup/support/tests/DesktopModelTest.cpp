/*
 * Exercises the in-memory desktop model: a DesktopInternalModel creates displays, mirrors, targets
 * and paths, setters fill them, and updateFrom() merges a loaded model into a kept one. The merge
 * reports in two ways, through the lists in DesktopChanges and through events raised on the
 * changed display or target, which small handler structs record. Identities are held as pointers,
 * so the two in the fixture are shared between models and have to outlive them.
 */
#include "setup/support/display/DesktopInternalModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vx::sys::display {
namespace {

const DesktopMode FullHd{1920, 1080, 32, 60};
const DesktopMode Hd{1280, 720, 32, 60};

// Keeps the flags of each event in order of arrival, so a test can check how many events came as
// well as what each one carried.
struct DisplayEvents : EventTemplate<DesktopDisplayEvent>::Handler {
    void handle(const EventTemplate<DesktopDisplayEvent>::Source*,
                const DesktopDisplayEvent& event) override {
        flags.push_back(event.flags);
    }
    std::vector<std::uint32_t> flags;
};

// Counts events that report a rotation change; other target events leave the count as it is.
struct TargetEvents : EventTemplate<DesktopTargetEvent>::Handler {
    void handle(const EventTemplate<DesktopTargetEvent>::Source*,
                const DesktopTargetEvent& event) override {
        count += event.rotationChanged ? 1 : 0;
    }
    int count = 0;
};

// The name has to fit record.deviceName together with its terminator, as strcpy copies without a
// length. The number counts from one while its two neighbours count from zero: DISPLAY2 passes 1,
// 2, 1.
GdiDisplayId displayIdentity(const char* name, std::int32_t number) {
    os::display::DisplayDeviceRecord record;
    std::strcpy(record.deviceName, name);
    return makeGdiDisplayId(record, number - 1, number, number - 1);
}

// A loaded display: attached, primary when asked, in a mode with two modes listed.
void fillLoaded(DesktopDisplay& display, DisplayId* id, DisplayPosition at, bool primary) {
    // The display stores this pointer and not a copy: displayId() later gives back the same
    // address.
    display.setDisplayId(id);
    display.setMode(FullHd);
    display.setAttached(true);
    display.setVirtualMode(FullHd);
    display.setPosition(at);
    display.setAvailableModes({FullHd, Hd});
    if (primary)
        display.makePrimary();
}

class DesktopModelTest : public ::testing::Test {
protected:
    GdiDisplayId first_ = displayIdentity("\\\\.\\DISPLAY1", 1);
    GdiDisplayId second_ = displayIdentity("\\\\.\\DISPLAY2", 2);
};

TEST_F(DesktopModelTest, MakePrimaryLeavesOneprimaryDisplay) {
    DesktopInternalModel model("test");
    EXPECT_EQ(model.primaryDisplay(), nullptr);
    DesktopDisplay* a = model.addDisplay();
    DesktopDisplay* b = model.addDisplay();
    // Neither an empty model nor one with two fresh displays has a primary, so callers must expect
    // null here.
    EXPECT_EQ(model.primaryDisplay(), nullptr);
    a->makePrimary();
    b->makePrimary();
    // Marking the second display took the mark off the first one, which the test did not touch
    // again.
    EXPECT_FALSE(a->isPrimary());
    EXPECT_TRUE(b->isPrimary());
    EXPECT_EQ(model.primaryDisplay(), b);
}

TEST_F(DesktopModelTest, AttachedRectsSkipDetachedDisplaysInModelOrder) {
    DesktopInternalModel model("test");
    DesktopDisplay* a = model.addDisplay();
    DesktopDisplay* b = model.addDisplay();
    DesktopDisplay* c = model.addDisplay();
    fillLoaded(*a, &first_, {}, true);
    fillLoaded(*c, &second_, {1920, 0}, false);
    // The middle display was never attached and is left out; the other two keep the order in which
    // they were added.
    EXPECT_EQ(model.attachedDisplayRects(), (std::vector<IDisplayRect*>{a, c}));
    b->setAttached(false);
    EXPECT_EQ(model.desktopDisplays().size(), 3u);
}

TEST_F(DesktopModelTest, AvailableModesAreSortedWithDuplicates) {
    DesktopInternalModel model("test");
    DesktopDisplay* display = model.addDisplay();
    // The expected order puts width 1280 before 1920 and, at equal size, 16 bits before 32. Hd is
    // given twice and stays twice, so the setter sorts but does not remove repeats.
    display->setAvailableModes({FullHd, Hd, {1920, 1080, 16, 60}, Hd});
    EXPECT_EQ(display->availableModes(),
              (std::vector<DesktopMode>{Hd, Hd, {1920, 1080, 16, 60}, FullHd}));
}

TEST_F(DesktopModelTest, ABlankDisplayUpdatedFromALoadedOneRaisesOneEventOfItsChanges) {
    DesktopInternalModel loaded("loaded");
    fillLoaded(*loaded.addDisplay(), &first_, {0, 0}, true);
    DesktopInternalModel model("kept");
    DesktopDisplay* blank = model.addDisplay();
    // The merge matches displays by identity. With it set, the loaded display updates this one; an
    // identity the model does not hold is added as a new display instead.
    blank->setDisplayId(&first_);
    DisplayEvents events;
    // Declared after the handler and the display it refers to, so it is destroyed before either of
    // them.
    EventTemplate<DesktopDisplayEvent>::Listen listen(&events, blank);
    DesktopChanges changes;
    model.updateFrom(changes, loaded);
    // One element in the vector means one event: the five changed bits arrive combined as 0xAB,
    // not as five separate notifications.
    EXPECT_EQ(events.flags, (std::vector<std::uint32_t>{0x01 | 0x02 | 0x08 | 0x20 | 0x80}));
    EXPECT_EQ(changes.displays.changed, (std::vector<DesktopDisplay*>{blank}));
    EXPECT_TRUE(changes.displays.added.empty());

    events.flags.clear();
    // The same changes object is passed again. Its lists describe the latest merge alone, so the
    // display listed by the first merge is gone once nothing differs.
    model.updateFrom(changes, loaded);
    EXPECT_TRUE(events.flags.empty());
    EXPECT_TRUE(changes.displays.changed.empty() && changes.displays.added.empty());
}

TEST_F(DesktopModelTest, ChangesOfAKeptDisplayAreFlagged) {
    DesktopInternalModel model("kept");
    DesktopDisplay* kept = model.addDisplay();
    fillLoaded(*kept, &first_, {0, 0}, true);
    DesktopInternalModel loaded("loaded");
    DesktopDisplay* now = loaded.addDisplay();
    fillLoaded(*now, &first_, {1920, 0}, false);
    now->setAttached(false);
    now->setAvailableModes({Hd});
    DisplayEvents events;
    EventTemplate<DesktopDisplayEvent>::Listen listen(&events, kept);
    DesktopChanges changes;
    model.updateFrom(changes, loaded);
    // The mode is the same on both sides, while position, attachment, primary mark and mode list
    // differ. Of these bits, 0x01 and 0x80 also occur in the update of the blank display above;
    // the other three do not.
    EXPECT_EQ(events.flags, (std::vector<std::uint32_t>{0x01 | 0x04 | 0x10 | 0x40 | 0x80}));
    EXPECT_EQ(kept->position(), (DisplayPosition{1920, 0}));
}

TEST_F(DesktopModelTest, ANewIdentityIsAddedAndAMissingDisplayKeepsItsValues) {
    DesktopInternalModel model("kept");
    DesktopDisplay* kept = model.addDisplay();
    fillLoaded(*kept, &first_, {0, 0}, true);
    DesktopInternalModel loaded("loaded");
    fillLoaded(*loaded.addDisplay(), &second_, {1920, 0}, false);
    DesktopChanges changes;
    model.updateFrom(changes, loaded);
    ASSERT_EQ(changes.displays.added.size(), 1u);
    EXPECT_EQ(changes.displays.added[0]->displayId(), &second_);
    EXPECT_EQ(model.desktopDisplays().size(), 2u);
    // A display absent from the loaded model is neither removed nor reset: it stays primary in its
    // old mode next to the added one, which is why the model now holds two.
    EXPECT_TRUE(kept->isPrimary());
    EXPECT_EQ(kept->mode(), FullHd);
}

TEST_F(DesktopModelTest, MirrorsAndTargetsAreMergedByIdentityAndKey) {
    DesktopInternalModel loaded("loaded");
    MirrorDisplay* mirror = loaded.addMirrorDisplay();
    mirror->setDisplayId(&second_);
    mirror->setMode(FullHd);
    mirror->setEnabled(true);
    // These two numbers form the key that findTarget() looks up in the other model. The text
    // prints the first in decimal and the second in hexadecimal, so 0x1a reads as 1a.
    DesktopTarget* target = loaded.addTarget(-2, 0x1a);
    target->setRotation(geometry::Rotation::Rotate90);
    DesktopInternalModel model("kept");
    DesktopChanges changes;
    model.updateFrom(changes, loaded);
    ASSERT_EQ(changes.mirrors.added.size(), 1u);
    EXPECT_TRUE(changes.mirrors.added[0]->equals(*mirror));
    DesktopTarget* kept = model.findTarget(target->key());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->toString(), "Target -2.1a Unavailable 90 UNINITIALIZED");

    TargetEvents events;
    EventTemplate<DesktopTargetEvent>::Listen listen(&events, kept);
    model.updateFrom(changes, loaded);
    // The first merge already copied Rotate90 to the kept target, so merging the same values again
    // raises nothing. The step from 90 to 180 below gives the single event.
    EXPECT_EQ(events.count, 0);
    EXPECT_TRUE(changes.mirrors.added.empty() && changes.mirrors.changed.empty());
    target->setRotation(geometry::Rotation::Rotate180);
    model.updateFrom(changes, loaded);
    EXPECT_EQ(events.count, 1);
}

TEST_F(DesktopModelTest, TargetTextsNameValuesOutsideTheirTables) {
    // 4294967296 is 2 to the power of 32, so the expected 4294967301 shows that the upper half of
    // the number is kept; cut to 32 bits it would read 5.
    DesktopTarget target(4294967296LL + 5, 7);
    target.setOutputTechnology(22);
    target.setAvailability(0);
    EXPECT_EQ(target.toString(), "Target 4294967301.7 Available 0 Unknown Enumerator Value (22)");
    // -1 is an ordinary value outside the table, distinct from the unset state, which prints as
    // UNINITIALIZED.
    target.setOutputTechnology(-1);
    EXPECT_EQ(target.toString(), "Target 4294967301.7 Available 0 Unknown Enumerator Value (-1)");
}

TEST_F(DesktopModelTest, PathsMoveBetweenTheTwoListsAndConflictsChangeNothing) {
    DesktopInternalModel model("paths");
    DesktopDisplay* a = model.addDisplay();
    DesktopDisplay* b = model.addDisplay();
    a->setMode(FullHd);
    b->setMode(FullHd);
    DesktopTarget* target = model.addTarget(1, 1);
    // Deactivating a path before it was ever active is allowed, and the activation that follows
    // still leaves it in one list only.
    model.deactivatePath(a, target);
    model.activatePath(a, target);
    EXPECT_TRUE(a->isAttached());
    EXPECT_EQ(model.paths(), (std::vector<DesktopPath>{{a, target}}));
    EXPECT_TRUE(model.inactivePaths().empty());
    // The target already belongs to the first display's active path, so this request is dropped
    // whole: the list stays as it was and the second display is not attached.
    model.activatePath(b, target);
    EXPECT_EQ(model.paths(), (std::vector<DesktopPath>{{a, target}}));
    EXPECT_FALSE(b->isAttached());
    model.deactivatePath(a, target);
    // Repeating the call must not enter the path a second time in the inactive list.
    model.deactivatePath(a, target);
    EXPECT_TRUE(model.paths().empty());
    EXPECT_EQ(model.inactivePaths(), (std::vector<DesktopPath>{{a, target}}));
}

TEST_F(DesktopModelTest, DisplayTextsFollowTheirFlags) {
    DesktopInternalModel model("text");
    DesktopDisplay* display = model.addDisplay();
    fillLoaded(*display, &first_, {1920, 0}, true);
    const std::string mode = DesktopMode::toString(FullHd);
    // Without flags the text gives the number of modes; TextModeList puts the modes themselves
    // there. Each part ends in a space, the last one included, so the trailing space belongs to
    // the expected text.
    EXPECT_EQ(display->toString(0),
              "\\\\.\\DISPLAY1 primary attached 1920,0 " + mode + " " + mode + " 2 modes ");
    EXPECT_EQ(display->toString(TextLabels | TextModeList),
              "Device Name : \\\\.\\DISPLAY1 primary attached Position : 1920,0 Current Mode : " +
                  mode + " Current Virtual Mode : " + mode +
                  " Available Modes : " + DesktopMode::toString(Hd) + " " + mode + " ");
    // A reverse search starting at position 0 can match only there, which makes this a test for a
    // prefix.
    EXPECT_EQ(display->toString(TextLongIdentity).rfind(first_.toString(), 0), 0u);

    MirrorDisplay* mirror = model.addMirrorDisplay();
    mirror->setDisplayId(&second_);
    mirror->setMode(FullHd);
    EXPECT_EQ(mirror->toString(TextLabels | TextLines),
              "Device Name : \\\\.\\DISPLAY2\nCurrent Mode : " + mode + "\nEnabled : No\n");
}

TEST_F(DesktopModelTest, TheFirstErrorSticksUnlessForced) {
    DesktopInternalModel model("errors");
    DesktopDisplay* display = model.addDisplay();
    int changes = 0;
    struct Counter : EventTemplate<StateChangeEvent<std::uint32_t>>::Handler {
        explicit Counter(int& n) : count(n) {}
        void handle(const EventTemplate<StateChangeEvent<std::uint32_t>>::Source*,
                    const StateChangeEvent<std::uint32_t>&) override {
            ++count;
        }
        int& count;
    } counter(changes);
    EventTemplate<StateChangeEvent<std::uint32_t>>::Listen listen(&counter, display);
    display->setError(5, false);
    // Refused because 5 is already set, and without an event: three calls give two notifications.
    display->setError(7, false);
    EXPECT_EQ(display->getError(), 5u);
    display->setError(7, true);
    EXPECT_EQ(display->getError(), 7u);
    EXPECT_EQ(changes, 2);
}

} // namespace
} // namespace vx::sys::display

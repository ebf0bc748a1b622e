/*
 * Pins the exact text given for states, events and canvas placements, and checks which values the
 * event factories and State keep. The text is compared character by character, so a change to a
 * formatter has to be matched in the table here. No source, viewer or engine is needed.
 */
#include "core/dez/events/SourceEvent.h"
#include "core/dez/events/State.h"
#include "core/dez/events/ViewerEvent.h"
#include "core/dez/update/CanvasPlacementText.h"
#include "core/sys/assert/AssertRecorder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vx::dez {
namespace {

using sys::geometry::Rotation;

// SourceEvent is written through its stream operator while the other types have functions that
// return a string. This brings it into the same form for the table.
std::string textOf(const SourceEvent& event) {
    std::ostringstream stream;
    stream << event;
    return stream.str();
}

TEST(EventTexts, NameStatesEventsAndPlacements) {
    const sys::DisplayMode fullHd{1920, 1080, 32, 60};
    // fullHd is the preferred mode and also the second listed mode, so the RequestMode text names
    // it twice.
    auto capabilities = std::make_shared<ViewerCapabilities>(
        fullHd, sys::DisplayModes{{1280, 720, 32, 60}, fullHd}, sys::DisplayModes{},
        sys::MonitorSpec{}, "Output 1", ViewerRecord{}, 0);
    struct Case {
        std::string text;
        std::string expected;
    };
    // Errors are written in hexadecimal, so 31 appears as 1f. A number outside its enumeration,
    // such as state 9 or event kind 7, must give a text containing that number. A placement lists
    // x, y, width and height of the canvas region, the same four for the device region, and then
    // the rotation, where 1 is written as 90.
    const Case cases[] = {
        {stateText(State{}), "StateOn"},
        {stateText(State{State::StateOff, 0}), "StateOff"},
        {stateText(State{State::StateError, 31}), "StateError err:1f"},
        {stateText(State{9, 0}), "Unknown Enumerator Value (9)"},
        {textOf(SourceEvent::requestViewerCapabilities()), "RequestViewerCapabilities"},
        {textOf(SourceEvent::notifyState(State{State::StateError, 31})),
         "NotifyState, state: StateError err:1f"},
        {textOf(SourceEvent::notifyMode(fullHd, {0, 0})), "NotifyMode, mode: 1920x1080x32@60 0,0"},
        {textOf(SourceEvent::notifyRotation(Rotation::Rotate270, 0)),
         "NotifyRotation, rotation: 270"},
        {viewerEventText(ViewerEvent::requestRotation(Rotation::Rotate90)),
         "ViewerEvent: RequestRotation 90"},
        {viewerEventText(ViewerEvent::requestCanvas()), "ViewerEvent: RequestCanvas"},
        {viewerEventText(ViewerEvent::requestMode(capabilities)),
         "ViewerEvent: RequestMode Preferred mode: 1920x1080x32@60 Supported modes: "
         "1280x720x32@60 1920x1080x32@60"},
        {viewerEventText(ViewerEvent{7, nullptr, Rotation::Rotate0}),
         "ViewerEvent: Unknown Enumerator Value (7)"},
        {update::placementText({0, 0, 1920, 1080, 10, 20, 1080, 1920, 1}),
         "Canvas region: [0,0 1920x1080] Device region: [10,20 1080x1920] Rotation: 90"},
        {update::placementText({0, 0, 8, 8, 0, 0, 8, 8, 9}),
         "Canvas region: [0,0 8x8] Device region: [0,0 8x8] Rotation: Unknown Enumerator Value "
         "(9)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected);
}

// One struct serves all kinds of event, so the fields that do not belong to an event's kind have
// to keep their default values.
TEST(SourceEvents, CarryOnlyTheFieldsOfTheirKind) {
    const SourceEvent error = SourceEvent::notifyState(State{State::StateError, 31});
    EXPECT_EQ(error.kind, SourceEvent::NotifyState);
    EXPECT_EQ(error.state, (State{State::StateError, 31}));
    EXPECT_EQ(error.mode, sys::DisplayMode{});
    EXPECT_EQ(error.canvas, nullptr);
    const SourceEvent none = SourceEvent::notifyCanvas(nullptr);
    EXPECT_EQ(none.kind, SourceEvent::NotifyCanvas);
    EXPECT_EQ(none.canvas, nullptr) << "no canvas is a valid notification";
    // A default State reads as StateOn in the table above, so code that handles an event must look
    // at kind before it trusts the state field.
    EXPECT_EQ(none.state, State{});
    const SourceEvent turned = SourceEvent::notifyRotation(Rotation::Rotate90, 4);
    EXPECT_EQ(turned.rotation, Rotation::Rotate90);
    EXPECT_EQ(turned.rotationDetail, 4);
    EXPECT_EQ(turned.position, SourcePoint{});
}

TEST(States, WhoseFieldsDisagreeAreReported) {
    struct Case {
        std::int32_t state;
        std::int32_t error;
        std::size_t failures;
    };
    // StateError needs a nonzero error and the other states need zero. StateOff with 5 breaks this
    // and is reported once, while StateError with 31 agrees and is not reported.
    const Case cases[] = {
        {State::StateOff, 5, 1},    {State::StateError, 0, 1}, {State::StateOn, 3, 1},
        {State::StateError, 31, 0}, {State::StateOff, 0, 0},
    };
    for (const Case& c : cases) {
        // Has to exist before the State, whose constructor does the check. A new recorder for each
        // row keeps the counts from adding up.
        sys::assertion::AssertRecorder recorder;
        const State state(c.state, c.error);
        EXPECT_EQ(recorder.count(), c.failures) << c.state << " " << c.error;
        EXPECT_EQ(state.error, c.error) << "the values are kept as given";
    }
}

} // namespace
} // namespace vx::dez

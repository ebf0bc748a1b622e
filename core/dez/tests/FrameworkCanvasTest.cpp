/*
 * Checks the canvas that sits between a source, its viewers and an update canvas. It keeps a list
 * of attached viewers, uses it to turn attach and detach into add, move or remove on the update
 * canvas, and passes painters and messages down. Most of the outcome is read from the log of a
 * recording update canvas; the factory test runs over the update canvas that the factory supplies.
 */
#include "core/dez/canvas/Canvas.h"
#include "core/dez/update/CanvasPlacementText.h"
#include "core/sys/errors/Exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::dez {

struct CanvasTestAccess {
    // The attached viewers, in attachment order.
    static std::list<update::ICanvasViewer*> viewers(const Canvas& canvas) {
        return canvas.viewers_;
    }
};

namespace {

using Log = std::vector<std::string>;
using update::CanvasMessage;
using update::CanvasPlacement;
using update::ICanvasViewer;

// Refuses an empty placement as the engine's canvas does, and records the rest.
class RecordingUpdateCanvas : public update::Canvas {
public:
    explicit RecordingUpdateCanvas(Log& log) : log_(log) {}
    // Logged on destruction, so a test can see when the framework canvas lets go of the update
    // canvas it owns.
    ~RecordingUpdateCanvas() override { log_.push_back("destroyed"); }
    // The refusal comes before the log line, so a refused add leaves no trace in the log. Only the
    // canvas width is written, which is why the tests tell placements apart by width.
    void addViewer(ICanvasViewer*, const CanvasPlacement& placement) override {
        if (!update::isUsablePlacement(placement))
            throw sys::ErrorCodeException(3);
        log_.push_back("add " + std::to_string(placement.canvasWidth));
    }
    void moveViewer(ICanvasViewer*, const CanvasPlacement& placement) override {
        log_.push_back("move " + std::to_string(placement.canvasWidth));
    }
    void removeViewer(ICanvasViewer*) override { log_.push_back("remove"); }
    void attachPainter(update::Painter* painter) override {
        log_.push_back(painter ? "painter" : "no painter");
    }
    void sendToViewer(ICanvasViewer*, const CanvasMessage& message) override {
        log_.push_back("message " + std::to_string(message.values[0]));
    }

private:
    Log& log_;
};

// Never called: the canvas only passes the pointer on.
ICanvasViewer* const viewerA = reinterpret_cast<ICanvasViewer*>(0x1000);
ICanvasViewer* const viewerB = reinterpret_cast<ICanvasViewer*>(0x2000);

class FrameworkCanvasTest : public ::testing::Test {
protected:
    // Declared before canvas, because the recording canvas still writes "destroyed" to it while
    // the fixture is torn down.
    Log log;
    sys::Identity display{"VirtualDisplay", "Display1", nullptr};
    std::shared_ptr<Canvas> canvas =
        std::make_shared<Canvas>(display, std::make_unique<RecordingUpdateCanvas>(log));
};

TEST_F(FrameworkCanvasTest, ASecondAttachMovesAndOneDetachRemoves) {
    canvas->attachViewer(viewerA, {0, 0, 640, 480, 0, 0, 640, 480, 0});
    // viewerA is already listed, so this second placement goes down as a move to width 320 and the
    // list does not grow.
    canvas->attachViewer(viewerA, {0, 0, 320, 240, 0, 0, 640, 480, 0});
    // Rotation 9 is not a known rotation, yet the placement is taken.
    canvas->attachViewer(viewerB, {0, 0, 640, 480, 0, 0, 640, 480, 9});
    EXPECT_EQ(CanvasTestAccess::viewers(*canvas), (std::list<ICanvasViewer*>{viewerA, viewerB}));
    canvas->detachViewer(viewerA);
    // viewerA is no longer listed, so nothing goes down and the log keeps a single "remove".
    canvas->detachViewer(viewerA);
    EXPECT_EQ(log, (Log{"add 640", "move 320", "add 640", "remove"}));
    EXPECT_EQ(canvas->getName(), "FrameworkCanvas");
    EXPECT_EQ(canvas->getContext(), "Display1");
}

TEST_F(FrameworkCanvasTest, ARefusedViewerIsNotListed) {
    try {
        canvas->attachViewer(viewerA, {0, 0, 0, 480, 0, 0, 640, 480, 0});
        ADD_FAILURE() << "an empty placement was taken";
    } catch (const sys::ErrorCodeException& error) {
        EXPECT_EQ(error.getCode(), 3);
    }
    // Had the refused viewer been listed, this detach would log "remove" and the attach below
    // would log "move" instead of "add".
    canvas->detachViewer(viewerA);
    canvas->sendToViewer(viewerB, CanvasMessage{{4}});
    EXPECT_EQ(log, Log{"message 4"}) << "a message is passed down, attached or not";
    canvas->attachViewer(viewerA, {0, 0, 8, 8, 0, 0, 8, 8, 0});
    EXPECT_EQ(log.back(), "add 8") << "after a refusal the next attach is an add again";
}

TEST_F(FrameworkCanvasTest, AHandleKeepsTheCanvasAliveAndItsEndCallsNoViewer) {
    std::shared_ptr<ISourceCanvas> source = canvas;
    // From here the canvas lives through source alone, and after source.reset() through the handle
    // alone.
    canvas.reset();
    std::shared_ptr<IViewerCanvas> handle = source->getHandle();
    handle->attachViewer(viewerA, {0, 0, 8, 8, 0, 0, 8, 8, 0});
    source->attachPainter(nullptr);
    source.reset();
    EXPECT_EQ(log, (Log{"add 8", "no painter"})) << "still alive through its handle";
    handle.reset();
    // viewerA was never detached, yet no "remove" appears: the canvas ends without taking its
    // viewers off one by one.
    EXPECT_EQ(log, (Log{"add 8", "no painter", "destroyed"}));
}

TEST(FrameworkCanvasFactory, MakesACanvasOverTheUpdateCanvas) {
    sys::Identity display("VirtualDisplay", "Display2", nullptr);
    std::shared_ptr<ISourceCanvas> canvas = createFrameworkCanvas(display);
    std::shared_ptr<IViewerCanvas> handle = canvas->getHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_THROW(handle->attachViewer(viewerA, {0, 0, 8, 0, 0, 0, 8, 8, 0}),
                 sys::ErrorCodeException)
        << "the update canvas refuses the empty placement";
}

} // namespace
} // namespace vx::dez

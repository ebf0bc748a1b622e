/*
 * Checks the order in which a viewer joins and leaves its source, and how viewer capabilities
 * react to a rotation. For the first, both halves only log their connect and disconnect calls,
 * which leaves the order chosen by Viewer as the thing under test. For the second, capabilities
 * built from mode lists are compared with ones built from an EDID, whose preferred mode does not
 * turn.
 */
#include "core/dez/Viewer.h"
#include "core/dez/ViewerCapabilities.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vx::dez {
namespace {

using Log = std::vector<std::string>;

class SourceHalf : public SourceConnection {
public:
    SourceHalf(const std::string& name, Log& log)
        : sys::Identity(name, "", nullptr), sys::Logger::Logged(name), log_(log) {}
    void connect(ViewerConnection*) override { log_.push_back(getName() + " takes the viewer"); }
    void disconnect(ViewerConnection*) override {
        log_.push_back(getName() + " lets the viewer go");
    }
    void notifyViewerCapabilities(std::shared_ptr<IViewerCapabilities>) override {}
    void requestMode(std::shared_ptr<IViewerCapabilities>) override {}
    void requestCanvas() override {}
    void requestState() override {}
    void requestRotation(sys::geometry::Rotation) override {}

private:
    Log& log_;
};

class TestViewer : public Viewer {
public:
    explicit TestViewer(Log& log)
        : sys::Identity("TestViewer", "", nullptr), sys::Logger::Logged("TestViewer"), log_(log) {}
    void handle(const sys::EventTemplate<SourceEvent>::Source*, const SourceEvent&) override {}
    using Viewer::connect;
    using Viewer::disconnect;
    // Replaces the viewer half's own join with a log line. The using declarations keep Viewer's
    // other overloads visible, which a member of the same name would otherwise hide.
    void connect(SourceConnection* source) override {
        log_.push_back("viewer joins " + source->getName());
    }
    void disconnect(SourceConnection* source) override {
        log_.push_back("viewer leaves " + source->getName());
    }

private:
    Log& log_;
};

TEST(Viewer, JoinsAndSeparatesTheHalvesInAFixedOrder) {
    Log log;
    TestViewer test(log);
    IViewer& viewer = test;
    // Connecting to an empty pointer means parting, and without a connection neither half is
    // called.
    viewer.connect(std::shared_ptr<SourceConnection>());
    EXPECT_TRUE(log.empty()) << "nothing to separate";
    auto a = std::make_shared<SourceHalf>("A", log);
    auto b = std::make_shared<SourceHalf>("B", log);
    viewer.connect(a);
    // Joining B while A is connected parts from A first. In this switch the viewer's half leaves
    // before the source's half, whereas a plain disconnect, or connecting to an empty pointer,
    // runs the source's half first.
    viewer.connect(b);
    EXPECT_EQ(log, (Log{"viewer joins A", "A takes the viewer", "viewer leaves A",
                        "A lets the viewer go", "viewer joins B", "B takes the viewer"}));
    EXPECT_EQ(test.connection(), b);
    EXPECT_EQ(a.use_count(), 1) << "the old connection is released";
    log.clear();
    viewer.disconnect();
    // The connection is already gone, so the second call must add nothing to the log.
    viewer.disconnect();
    EXPECT_EQ(log, (Log{"B lets the viewer go", "viewer leaves B"}));
    EXPECT_EQ(test.connection(), nullptr);
    viewer.connect(a);
    log.clear();
    viewer.connect(std::shared_ptr<SourceConnection>());
    EXPECT_EQ(log, (Log{"A lets the viewer go", "viewer leaves A"}));
}

TEST(ViewerCapabilities, TurnsItsPreferredModeAndModesButNotItsExtraModes) {
    const sys::DisplayMode fullHd{1920, 1080, 32, 60};
    const sys::DisplayMode turned{1080, 1920, 32, 60};
    const sys::DisplayMode extra{800, 600, 32, 60};
    // extra is in both lists, which shows the difference after a quarter turn: as a mode it
    // becomes 600x800, as an extra mode it stays 800x600.
    ViewerCapabilities lists(fullHd, {fullHd, extra}, {extra}, sys::MonitorSpec{}, "Output 1",
                             ViewerRecord{1, 2, 3}, 7);
    lists.rotate(sys::geometry::Rotation::HorizontalFlip);
    EXPECT_EQ(lists.preferredMode(), fullHd) << "a flip changes no size";
    lists.rotate(sys::geometry::Rotation::Rotate90);
    EXPECT_EQ(lists.preferredMode(), turned);
    EXPECT_EQ(lists.modes(), (sys::DisplayModes{turned, {600, 800, 32, 60}}));
    EXPECT_EQ(lists.extraModes(), sys::DisplayModes{extra});
    EXPECT_EQ(lists.extraRecord(), (ViewerRecord{1, 2, 3}));
    EXPECT_EQ(lists.extraValue(), 7);
    lists.rotate(sys::geometry::Rotation::Rotate270);

    const sys::Edid made = lists.edid();
    // 128 bytes is the size of an EDID base block, so anything shorter could not describe a
    // monitor.
    ASSERT_GE(made.length(), 128u);
    // fullHd is passed in unturned, and after a quarter turn it must still be the preferred mode,
    // with the EDID bytes unchanged.
    EdidViewerCapabilities reported(made, fullHd, {fullHd}, {}, "Output 2", ViewerRecord{}, 0);
    reported.rotate(sys::geometry::Rotation::Rotate90);
    EXPECT_EQ(reported.preferredMode(), fullHd) << "the monitor's own description stands";
    EXPECT_EQ(reported.edid().bytes(), made.bytes());
    EXPECT_EQ(reported.monitorSpec().idText(), sys::Edid::monitorSpec(made.bytes()).idText());
    EXPECT_EQ(reported.name(), "Output 2");
}

} // namespace
} // namespace vx::dez

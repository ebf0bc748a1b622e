#include "core/entry/gpu/PixelProcessorCPU.h"
#include "core/entry/gpu/PixelProcessorCS.h"
#include "core/entry/gpu/PixelProcessorFactory.h"
#include "core/entry/gpu/SelfVerifyingPixelProcessor.h"
#include "core/entry/gpu/TileGrid.h"
#include "core/entry/gpu/tests/GpuDoubles.h"

#include "core/sys/assert/AssertRecorder.h"
#include "core/sys/errors/Exceptions.h"
#include "os/Direct3D11.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace vx::tk::gpu {

// Reads a processor's counters by name through the base class, so one helper serves both kinds.
struct PixelProcessorBaseTestAccess {
    static std::uint32_t counterValue(const PixelProcessorBase& processor, const char* name) {
        return processor.counterValue(name);
    }
};

struct PixelProcessorFactoryTestAccess {
    static bool hasAccess(const PixelProcessorFactory& factory) { return factory.hasAccess(); }
};

namespace {

using test::SharedFrame;

// A software device with its context, made anew for each test. The tests declare it before the
// processor, so it is destroyed after it.
struct Device {
    Device() {
        access = test::softwareAccess();
        access->createDevice(device, context);
    }
    std::unique_ptr<d3d11::IVXD3D11> access;
    std::shared_ptr<IVXD3D11Device> device;
    std::shared_ptr<IVXD3D11DeviceContext> context;
};

// The counts round up and the last tile keeps the remainder. For 1366 x 768, (1366 + 63) / 64
// gives 22 columns and (768 + 63) / 64 gives 12 rows; the last tile starts at x = 21 x 64 = 1344
// and y = 11 x 64 = 704, and is 1366 - 1344 = 22 wide and a full 64 high.
TEST(TileGrid, CountsAndClipsTheLastColumnAndRow) {
    struct Case {
        std::uint32_t width, height, perRow, rows;
        sys::geometry::RectL last;
    };
    const Case cases[] = {
        {1920, 1080, 30, 17, {1856, 1024, 64, 56}},
        {1366, 768, 22, 12, {1344, 704, 22, 64}},
        {40, 200, 1, 4, {0, 192, 40, 8}},
        {3840, 2160, 60, 34, {3776, 2112, 64, 48}},
    };
    for (const Case& c : cases) {
        const TileGrid grid{c.width, c.height};
        EXPECT_EQ(grid.tilesPerRow(), c.perRow);
        EXPECT_EQ(grid.tileRows(), c.rows);
        EXPECT_EQ(grid.tileRect(grid.tileCount() - 1), c.last);
        // The tile count is the first index past the grid, so it must give the empty rectangle.
        EXPECT_EQ(grid.tileRect(grid.tileCount()), sys::geometry::RectL{});
    }
    EXPECT_EQ((TileGrid{1920, 1080}.tileCount()), 510u);
}

// Both comparing processors over the software device, fed the same frames.
class Processors : public ::testing::TestWithParam<bool> {
protected:
    // The parameter true selects the compute-shader processor and false the CPU one. Both are made
    // for display 4, which the test of the published values relies on.
    std::unique_ptr<PixelProcessorBase> make(Device& d) {
        if (GetParam())
            return std::make_unique<PixelProcessorCS>(d.device, d.context, 4, false);
        return std::make_unique<PixelProcessorCPU>(d.device, d.context, 4);
    }
};

// The host draws each frame into the other of its two buffers: a buffer is brought up to date
// with the frame before and then changed.
TEST_P(Processors, FindExactlyTheTilesThatChanged) {
    Device d;
    auto processor = make(d);
    ASSERT_TRUE(processor->configure(1366, 768, 0));
    // Both buffers start with the same fill, so the first change of buffer must not show up as a
    // change of tiles.
    SharedFrame a(1366, 768, 0x40);
    SharedFrame b(1366, 768, 0x40);
    // The CPU processor compares its first frame with the copy taken when it opened the
    // surface; the compute-shader processor has nothing before its first frame.
    EXPECT_EQ(processor->compare(a.handle(), false), GetParam() ? CompareFailed : TilesValid);
    EXPECT_TRUE(processor->changedTiles().empty());
    EXPECT_EQ(processor->compare(b.handle(), false), TilesValid);
    EXPECT_TRUE(processor->changedTiles().empty());
    a.at(1365, 767, 2) ^= 1; // last pixel column and row: tile 21 of row 11
    a.at(70, 3, 0) ^= 0x80;  // tile 1
    // Pixel (1365, 767) lies in column 1365 / 64 = 21 and row 767 / 64 = 11, which is index 11 x
    // 22 + 21 = 263. Pixel (70, 3) lies in column 1 of row 0. A difference of a single bit is
    // enough, and the list comes in ascending order.
    EXPECT_EQ(processor->compare(a.handle(), false), TilesValid);
    EXPECT_EQ(processor->changedTiles(), (TileList{1, 11 * 22 + 21}));
    // The sizes are equal, so the copy reuses b's storage and its handle stays valid.
    b.pixels() = a.pixels();
    EXPECT_EQ(processor->compare(b.handle(), false), TilesValid);
    // Since b was last presented, tiles 1 and 263 of it have changed. The empty list shows that b
    // is compared with a, the frame presented before it, and not with its own earlier content.
    EXPECT_TRUE(processor->changedTiles().empty());
}

TEST_P(Processors, AnswerWholeFrameOnceDifferencingIsSwitchedOn) {
    Device d;
    auto processor = make(d);
    processor->configure(256, 128, 0);
    SharedFrame frame(256, 128);
    // Presents a frame before differencing is switched on, so that the later answers are not those
    // of a first frame.
    processor->compare(frame.handle(), false);
    PixelStatistics on;
    on.diffOn = 1;
    on.osDirtyArea = 256 * 64;
    processor->report(on);
    // The counter is a percentage of the configured frame: 256 x 64 dirty pixels out of 256 x 128
    // give 50.
    EXPECT_EQ(PixelProcessorBaseTestAccess::counterValue(*processor, "AreaOS"), 50u);
    // The answer holds for every compare until the next report, not just for the first one, hence
    // the two identical checks.
    EXPECT_EQ(processor->compare(frame.handle(), false), WholeFrame);
    EXPECT_EQ(processor->compare(frame.handle(), false), WholeFrame);
    // The list is empty here although the whole frame is to be taken, and it is also empty when
    // nothing changed. The caller has to go by the answer of compare to tell the two apart.
    EXPECT_TRUE(processor->changedTiles().empty());
    processor->report(on); // already on: no longer switched on
    EXPECT_EQ(processor->compare(frame.handle(), false), TilesValid);
}

// A surface the device cannot open leaves the display on the host's rectangles with one error
// line, not lines at every present of it.
TEST_P(Processors, ASurfaceThatCannotBeOpenedFails) {
    Device d;
    auto processor = make(d);
    // Declared after the processor, so the capture leaves the log module before the processor is
    // destroyed.
    test::ModuleCapture capture(dynamic_cast<sys::Logger::Logged&>(*processor));
    processor->configure(256, 128, 0);
    // No frame was shared under this handle, so the device has nothing to open.
    EXPECT_EQ(processor->compare(0x1234, false), CompareFailed);
    EXPECT_EQ(processor->compare(0x1234, false), CompareFailed);
    EXPECT_EQ(capture.lines.size(), 1u);
    // This counter covers surfaces that were opened, so a failed one must not add to it.
    EXPECT_EQ(PixelProcessorBaseTestAccess::counterValue(*processor, "InputSurfacesCount"), 0u);
    SharedFrame frame(256, 128);
    processor->compare(frame.handle(), false);
    EXPECT_EQ(PixelProcessorBaseTestAccess::counterValue(*processor, "InputSurfacesCount"), 1u);
    EXPECT_EQ(processor->compare(0x1234, false), CompareFailed);
    EXPECT_EQ(PixelProcessorBaseTestAccess::counterValue(*processor, "InputSurfacesCount"), 1u);
    // Failed comparisons count as well: two before the good frame, the good frame itself and one
    // after it make 4.
    EXPECT_EQ(PixelProcessorBaseTestAccess::counterValue(*processor, "RenderCount"), 4u);
    processor->configure(256, 128, 0);
    // Configuring again, even with the same size, drops the opened surfaces and sets their count
    // back to 0.
    EXPECT_EQ(PixelProcessorBaseTestAccess::counterValue(*processor, "InputSurfacesCount"), 0u);
}

TEST_P(Processors, PublishTheirValuesUnderTheUserAgentsBlock) {
    Device d;
    auto processor = make(d);
    ASSERT_NE(processor->getBlock(), nullptr);
    EXPECT_NE(processor->getBlock()->getName().find("VextrelUserAgent"), std::string::npos);
    // Each display's processor names its counters after the display, so that two displays'
    // counters are two sets of values in the one block.
    EXPECT_EQ(processor->getContext(), "DisplayId_4");
    // The CPU processor leaves this counter at 0 although it was made for display 4; its display
    // shows in the context name alone.
    EXPECT_EQ(PixelProcessorBaseTestAccess::counterValue(*processor, "SourceId"),
              GetParam() ? 4u : 0u);
    // The statistics are filled by position: the third value comes back as VxmWorkTime and the
    // fifth as DiffRequestId.
    PixelStatistics stats{1, 2, 33, 0, 9};
    processor->report(stats);
    EXPECT_EQ(PixelProcessorBaseTestAccess::counterValue(*processor, "VxmWorkTime"), 33u);
    EXPECT_EQ(PixelProcessorBaseTestAccess::counterValue(*processor, "DiffRequestId"), 9u);
    EXPECT_EQ(PixelProcessorBaseTestAccess::counterValue(*processor, "AreaOS"),
              0u); // no frame size yet
}

TEST_P(Processors, AnOptionFlagOfTrueIsAnAssertionFailure) {
    Device d;
    auto processor = make(d);
    processor->configure(64, 64, 0);
    SharedFrame frame(64, 64);
    // Made after configure and just before compare, so the count covers the comparison and not the
    // setup.
    sys::assertion::AssertRecorder recorder;
    processor->compare(frame.handle(), true);
    EXPECT_EQ(recorder.count(), 1u);
}

// The names replace the parameter's index in the test names: false runs as Cpu and true as
// ComputeShader.
INSTANTIATE_TEST_SUITE_P(Kinds, Processors, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& kind) {
                             return kind.param ? "ComputeShader" : "Cpu";
                         });

// The compute program's count and the CPU processor's byte comparison agree on random changes.
TEST(PixelProcessor, ComputeShaderAndCpuAgreeOnRandomChanges) {
    Device d;
    // The one processor in these tests that is made with dispatch timing on, so the timed path is
    // covered here. The answers must be the same with it.
    PixelProcessorCS shader(d.device, d.context, 0, true);
    PixelProcessorCPU cpu(d.device, d.context);
    shader.configure(300, 200, 0);
    cpu.configure(300, 200, 0);
    SharedFrame frames[2] = {SharedFrame(300, 200), SharedFrame(300, 200)};
    // Gives both processors a frame to compare with, because the compute-shader processor fails
    // its first comparison. It is frames[1], since round 0 draws into frames[0].
    shader.compare(frames[1].handle(), false);
    cpu.compare(frames[1].handle(), false);
    // The fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
    std::mt19937 random(3);
    for (int round = 0; round < 20; ++round) {
        SharedFrame& next = frames[round % 2];
        // Brings the buffer up to date with the frame presented last, so that the differences are
        // this round's changes and no older ones.
        next.pixels() = frames[1 - round % 2].pixels();
        // The value is from 1 to 255, never 0, so each XOR alters its byte. At 300 x 200 the grid
        // is 5 x 4 tiles, with a last column 44 pixels wide and a last row 8 high, so changes can
        // also land in clipped tiles.
        for (int change = 0; change < 5; ++change)
            next.at(random() % 300, random() % 200, random() % 4) ^=
                static_cast<std::uint8_t>(1 + random() % 255);
        ASSERT_EQ(shader.compare(next.handle(), false), TilesValid);
        ASSERT_EQ(cpu.compare(next.handle(), false), TilesValid);
        ASSERT_EQ(shader.changedTiles(), cpu.changedTiles()) << "round " << round;
        // Guards against two processors that agree because both found nothing. It also reads the
        // CPU processor's list a second time, so reading must not empty it.
        ASSERT_FALSE(cpu.changedTiles().empty());
    }
}

TEST(PixelProcessor, ComputeShaderRefusesAnEmptyFrame) {
    Device d;
    PixelProcessorCS shader(d.device, d.context, 0, false);
    try {
        // A width of 0 gives (0 + 63) / 64 = 0 tiles per row and so no tiles at all, which leaves
        // nothing to make a result buffer for. The error has to pass through configure to the
        // caller.
        shader.configure(0, 1080, 0);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Failed to create result buffer!");
    }
}

// Gives fixed answers whatever it is asked, so a test can decide exactly where the two sides of a
// verifying pair differ.
class PlantedProcessor : public PixelProcessor {
public:
    explicit PlantedProcessor(TileList tiles, std::uint32_t answer = TilesValid)
        : tiles_(std::move(tiles)), answer_(answer) {}
    std::uint32_t compare(SurfaceHandle, bool) override { return answer_; }
    bool configure(std::uint32_t, std::uint32_t, std::int32_t) override { return true; }
    void report(const PixelStatistics&) override {}
    TileList changedTiles() override { return tiles_; }

private:
    TileList tiles_;
    std::uint32_t answer_;
};

TEST(SelfVerifyingPixelProcessor, LogsAPlantedDisagreement) {
    SelfVerifyingPixelProcessor agreeing(std::make_unique<PlantedProcessor>(TileList{1, 2}),
                                         std::make_unique<PlantedProcessor>(TileList{1, 2}));
    // Taken from the agreeing pair, yet it has to catch the lines of the planted pair below as
    // well: both log through the same module.
    test::ModuleCapture capture(agreeing);
    EXPECT_EQ(agreeing.compare(1, false), TilesValid);
    EXPECT_EQ(agreeing.changedTiles(), (TileList{1, 2}));
    EXPECT_TRUE(capture.lines.empty());

    // The verifier differs twice, in its answer to compare and in the second entry of its list.
    SelfVerifyingPixelProcessor planted(std::make_unique<PlantedProcessor>(TileList{1, 2}),
                                        std::make_unique<PlantedProcessor>(TileList{1, 3}, 3));
    // Despite the disagreement, both calls must return what the primary said.
    EXPECT_EQ(planted.compare(1, false), TilesValid);
    EXPECT_EQ(planted.changedTiles(), (TileList{1, 2}));
    // One line comes from compare and two from changedTiles: the position of the first difference,
    // then the dump of both lists, which is why the dump is lines[2].
    ASSERT_EQ(capture.lines.size(), 3u);
    EXPECT_EQ(capture.lines[2], "PixelProcessor vector (2):\n1,2,\nVerifier vector (2):\n1,3,");
}

TEST(PixelProcessorFactory, ChoosesTheProcessorFromItsOptions) {
    struct Case {
        const char* verification;
        const char* cpu;
        const char* identity;
    };
    // The last case turns both options on and expects the verifying pair, which fixes their
    // precedence.
    const Case cases[] = {
        {"no", "no", "PixelProcessorCS"},
        {"no", "yes", "PixelProcessorCPU"},
        {"yes", "yes", "SelfVerifyingPixelProcessor"},
    };
    for (const Case& c : cases) {
        // A store that answers from a map. An unknown name gives an empty Value, and the
        // operations that the factory does not need here do nothing.
        struct Store : sys::option::DataStore {
            std::map<std::string, std::string> values;
            DataStore* child(const std::string&, bool) override { return nullptr; }
            void reload() override {}
            void valueNames(std::vector<std::string>&) override {}
            void childNames(std::vector<std::string>&) override {}
            Value get(const std::string& name, sys::option::Scope) override {
                const auto found = values.find(name);
                return found == values.end() ? Value{}
                                             : Value{sys::option::MachineStore, found->second};
            }
            void set(const std::string&, const std::string&, sys::option::Origin,
                     sys::option::Scope) override {}
            void remove(const std::string&) override {}
        } store;
        store.values["LargeScreenBoostVerification"] = c.verification;
        store.values["LargeScreenBoostC"] = c.cpu;
        // The software maker keeps the choice independent of the machine's own graphics support.
        PixelProcessorFactory factory(&store, [] { return test::softwareAccess(); });
        std::unique_ptr<PixelProcessor> processor = factory.create(0);
        ASSERT_NE(processor, nullptr);
        // A cast across to the logging base, whose name tells which class was made.
        EXPECT_EQ(dynamic_cast<sys::Logger::Logged&>(*processor).getName(), c.identity);
    }
}

// A runtime that loads but makes no device: it reports failure and leaves both owners as they
// were.
class RefusingRuntime : public os::d3d11::Runtime {
public:
    os::d3d11::Result createDevice(std::shared_ptr<os::d3d11::Device>&,
                                   std::shared_ptr<os::d3d11::DeviceContext>&) override {
        return os::d3d11::Fail;
    }
};

TEST(PixelProcessorFactory, MakesNothingWithoutDirect3D) {
    int attempts = 0;
    // Constructing the access object throws, since its check gets no device. The factory's load
    // catches that and stays without access.
    PixelProcessorFactory factory(nullptr, [&attempts]() -> std::unique_ptr<d3d11::IVXD3D11> {
        ++attempts;
        return std::make_unique<d3d11::VXD3D11>(std::make_shared<RefusingRuntime>());
    });
    EXPECT_FALSE(PixelProcessorFactoryTestAccess::hasAccess(factory));
    EXPECT_EQ(factory.create(0), nullptr);
    // One attempt is made by the constructor and one by create, which tries again because the
    // first left nothing.
    EXPECT_EQ(attempts, 2);
}

TEST(VXD3D11, ConstructionFailsWithTheTwoMessages) {
    try {
        // A null runtime is refused before a device is requested, hence the message about the
        // missing function.
        d3d11::VXD3D11 access(nullptr);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Failed to find D3D11CreateDevice function");
    }
    try {
        // Here the runtime exists and the trial device fails, which gives the second message.
        d3d11::VXD3D11 access(std::make_shared<RefusingRuntime>());
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Failed to create D3D11Device");
    }
}

// Devices keep their runtime: the factory that loaded it may go first.
TEST(VXD3D11, DevicesOutliveTheAccessObject) {
    std::shared_ptr<IVXD3D11Device> device;
    std::shared_ptr<IVXD3D11DeviceContext> context;
    // Observes the runtime without owning it, so the test itself cannot keep it alive.
    std::weak_ptr<os::d3d11::Runtime> watched;
    {
        auto runtime = os::d3d11::openSoftwareRuntime();
        watched = runtime;
        // The runtime is moved in, so no local owner remains. At the closing brace the access
        // object goes, and what still holds the runtime is the device and the context.
        d3d11::VXD3D11 access(std::move(runtime));
        access.createDevice(device, context);
        ASSERT_NE(device, nullptr);
    }
    EXPECT_FALSE(watched.expired()) << "the device and context keep the runtime";
    {
        // The device must still work and not merely exist. The CPU processor suits this because
        // its very first comparison already succeeds, and the block ends its share of both objects
        // before they are released below.
        PixelProcessorCPU cpu(device, context);
        cpu.configure(64, 64, 0);
        SharedFrame frame(64, 64);
        EXPECT_EQ(cpu.compare(frame.handle(), false), TilesValid);
    }
    device.reset();
    EXPECT_FALSE(watched.expired()) << "the context alone keeps it too";
    context.reset();
    EXPECT_TRUE(watched.expired()) << "the last of them lets it go";
}

// A device whose every answer throws what the system's own code throws, not a runtime error.
class ThrowingDevice : public os::d3d11::Device {
public:
    using Result = os::d3d11::Result;
    Result createBuffer(const os::d3d11::BufferDesc&, const void*,
                        std::shared_ptr<os::d3d11::Buffer>&) override {
        throw failure();
    }
    Result createTexture2D(const os::d3d11::TextureDesc&,
                           std::shared_ptr<os::d3d11::Texture2D>&) override {
        throw failure();
    }
    Result createShaderResourceView(os::d3d11::Texture2D&, std::uint32_t,
                                    std::shared_ptr<os::d3d11::ShaderResourceView>&) override {
        throw failure();
    }
    Result createUnorderedAccessView(os::d3d11::Buffer&, std::uint32_t, std::uint32_t,
                                     std::shared_ptr<os::d3d11::UnorderedAccessView>&) override {
        throw failure();
    }
    Result createComputeShader(const std::vector<std::uint8_t>&,
                               std::shared_ptr<os::d3d11::ComputeShader>&) override {
        throw failure();
    }
    Result createEventQuery(std::shared_ptr<os::d3d11::Query>&) override { throw failure(); }
    Result checkComputeShaders4x(bool&) override { throw failure(); }
    Result openSharedResource(std::uint64_t, std::shared_ptr<os::d3d11::Texture2D>&) override {
        throw failure();
    }
    std::uint32_t featureLevel() override { throw failure(); }
    std::vector<std::uint8_t> tileDifferenceProgram() override { throw failure(); }

private:
    // A catch of std::runtime_error alone would let this one through, so it shows whether the
    // factory stops other types as well.
    static sys::StringException failure() { return sys::StringException(1, "no device"); }
};

// Hands out a throwing device with a working software context. Both owners are filled, so the
// factory passes its check for a missing device and the failure comes while the processor is being
// made.
class ThrowingAccess : public d3d11::IVXD3D11 {
public:
    void createDevice(std::shared_ptr<IVXD3D11Device>& device,
                      std::shared_ptr<IVXD3D11DeviceContext>& context) override {
        std::shared_ptr<IVXD3D11Device> software;
        test::softwareAccess()->createDevice(software, context);
        device = std::make_shared<ThrowingDevice>();
    }
};

// Whatever the making of a processor throws, the factory answers none, and the display is made
// on the host's rectangles.
TEST(PixelProcessorFactory, MakesNothingWhenAProcessorCannotBeMade) {
    PixelProcessorFactory factory(nullptr, [] { return std::make_unique<ThrowingAccess>(); });
    // Shows that loading succeeded, so the null result below comes from making the processor and
    // not from missing access.
    ASSERT_TRUE(PixelProcessorFactoryTestAccess::hasAccess(factory));
    std::unique_ptr<PixelProcessor> processor;
    EXPECT_NO_THROW(processor = factory.create(0));
    EXPECT_EQ(processor, nullptr);
}

} // namespace
} // namespace vx::tk::gpu

namespace vx::tk::gpu {
namespace {

// The platform's own Direct3D: a compute-capable device gives a compute-shader processor; where
// there is none (wine without a graphics driver, a machine without Direct3D 11), the factory gives
// no processor and the frame logic keeps the host's rectangles.
TEST(PlatformDirect3D, MakesAComputeProcessorOrNone) {
    std::string failure;
    std::shared_ptr<os::d3d11::Runtime> runtime = os::d3d11::openRuntime(failure);
    if (!runtime)
        GTEST_SKIP() << "no Direct3D 11 runtime here (" << failure
                     << "): the fallback to the host's rectangles is what runs";
    std::shared_ptr<os::d3d11::Device> device;
    std::shared_ptr<os::d3d11::DeviceContext> context;
    // Asks the runtime directly first; this result decides what the factory is expected to do on
    // this machine.
    const os::d3d11::Result result = runtime->createDevice(device, context);
    // With neither store nor maker, the factory uses its default options and the platform's
    // Direct3D 11.
    PixelProcessorFactory factory(nullptr);
    if (result != os::d3d11::Ok) {
        EXPECT_EQ(factory.create(0), nullptr);
        GTEST_SKIP() << "Direct3D 11 makes no hardware device here (result 0x" << std::hex << result
                     << "): the factory gives no processor";
    }
    std::unique_ptr<PixelProcessor> processor = factory.create(0);
    // Below feature level 11_0, or without a tile difference program, the compute-shader processor
    // cannot be made, and the factory does not fall back to the CPU processor.
    if (device->featureLevel() < os::d3d11::Level11_0 || device->tileDifferenceProgram().empty()) {
        EXPECT_EQ(processor, nullptr);
        GTEST_SKIP() << "the device has no compute-shader 5.0 path: the factory gives none";
    }
    ASSERT_NE(processor, nullptr);
    EXPECT_TRUE(processor->configure(1920, 1080, 0));
    // No frame is shared with the hardware device here. The call checks that the processor answers
    // with a failure instead of throwing.
    EXPECT_EQ(processor->compare(0, false), CompareFailed);
}

} // namespace
} // namespace vx::tk::gpu

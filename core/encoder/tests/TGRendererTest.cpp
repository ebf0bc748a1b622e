// The tile-group renderer: which regions each frame codes, at which quality and through which
// encoder, the pages a change must reach, the heal pass, the half-resolution grid and the choice
// between the single-source and the multi-source encoder.

#include "core/encoder/blocks/TileSplitter.h"
#include "core/encoder/profile/Profile.h"
#include "core/encoder/render/TGRendererForms.h"
#include "core/encoder/tests/AssertScope.h"
#include "core/encoder/tests/EncoderTestAccess.h"
#include "core/pixel/surface/SurfaceFactory.h"
#include "core/sys/cpu/CpuFeatures.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vx::nazo::vx3::encoder {
namespace {

using sys::geometry::RectL;
using sys::geometry::Transform;

// Remembers the quality selected last; the renderer selects one before every encode.
class SelectionProfile final : public Profile {
public:
    CodeTableSet codeTables() const override { return {}; }
    std::vector<PlaneStepTables> stepTables() const override { return {}; }
    QuantiserSet defaultQuantisers() const override { return {}; }
    QuantiserSet currentQuantisers() const override { return {}; }
    std::size_t defaultIndex() const override { return 0; }
    QuantiserSet quantisersFor(std::uint8_t) const override { return {}; }
    std::size_t indexOf(std::uint8_t quality) const override { return quality; }
    // Stores the quality for RecordingMapper to read at encode time; it is -1 until the first
    // selection.
    void select(std::uint8_t quality) override { selected = quality; }
    bool reductionFlag() const override { return false; }
    int selected = -1;
};

struct Coded {
    std::string encoder;
    int quality = 0;
    TileGroup group;
};

struct RenderLog {
    std::vector<Coded> coded;
    std::vector<RectL> splits;
    std::vector<std::string> modes;
    // Thrown by the next encode, when set.
    bool failNext = false;
};

// Logs what the renderer sends to one encoder under that encoder's name. It refers to the log and
// the profile without owning them, so both must outlive it.
class RecordingMapper final : public TileGroupSink {
public:
    RecordingMapper(std::string name, RenderLog& log, const SelectionProfile& profile)
        : name_(std::move(name)), log_(log), profile_(profile) {}
    void setPacking(int) override {}
    void setSize(PixelSize) override {}
    void setFillRegions(const std::vector<FillRegion>&) override {}
    // Joins name and number, so mode 3 on the encoder "only" is logged as "only3".
    void setMode(int mode) override { log_.modes.push_back(name_ + std::to_string(mode)); }
    void encode(const std::vector<TileGroup>& regions) override {
        // The flag is lowered before the throw, so exactly one encode fails, and it fails before
        // anything is logged.
        if (log_.failNext) {
            log_.failNext = false;
            throw std::runtime_error("refused");
        }
        // The quality is taken from the profile now; a selection made after this encode no longer
        // affects the entry.
        for (const TileGroup& group : regions)
            log_.coded.push_back({name_, profile_.selected, group});
    }
    void selectChannel(int) override {}

private:
    std::string name_;
    RenderLog& log_;
    const SelectionProfile& profile_;
};

// Logs the rectangles handed over for healing, so that fate() can tell them from coded ones.
class RecordingSplitter final : public TileSplitter {
public:
    explicit RecordingSplitter(RenderLog& log) : TileSplitter(nullptr), log_(log) {}
    void split(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) override {
        log_.splits.push_back({x, y, w, h});
    }

private:
    RenderLog& log_;
};

// 32-bit pixels on 16-byte aligned rows.
struct Pixels {
    alignas(64) std::uint32_t words[256 * 64] = {};
    // The pitch is 4 * width, so a width divisible by 4 keeps the rows 16-byte aligned. At scale 2
    // a surface of 128 by 32 covers the whole 256 by 64 frame.
    std::unique_ptr<sys::Surface> surface(int width, int height, double scale = 1) const {
        return sys::createSurface(reinterpret_cast<const std::uint8_t*>(words), 4 * width, width,
                                  height, sys::FourCC("XRGB"), Transform::scaling(scale, scale));
    }
};

constexpr PixelSize kFrame{256, 64};
constexpr std::uint8_t kFrameQuality = 100;
constexpr std::uint8_t kHealQuality = 200;

// Starts from a frame of default cells and paints in list order, so a later rectangle wins where
// two overlap.
sys::DamageMap damageMap(const std::vector<std::pair<RectL, sys::DamageCell>>& cells) {
    sys::DamageMap map;
    map.reset({0, 0, kFrame.width, kFrame.height}, {});
    for (const auto& [rect, cell] : cells)
        map.paint(rect, cell);
    return map;
}

const sys::DamageCell kStrong{sys::DamageCell::Damaged, 0, 0};
// A move with both numbers zero is light damage; with {Moved, 4, 0} the renderer treats it as
// strong.
const sys::DamageCell kLight{sys::DamageCell::Moved, 0, 0};

enum class Form { One, Two, Three };

// A renderer set up for one full-frame source, with recorders in place of its encoders. The
// renderer is declared after the log, the profile, the pixels and the source, so it is destroyed
// before them.
struct RendererWorld {
    explicit RendererWorld(Form form = Form::One, std::int32_t pages = 2, bool healing = false) {
        profile = std::make_shared<SelectionProfile>();
        auto mapper = [this](const char* name) {
            return std::make_unique<RecordingMapper>(name, log, *profile);
        };
        std::unique_ptr<TileSplitter> splitter;
        // Without healing the splitter stays null, and the renderer then codes heal frames through
        // the encoder.
        if (healing)
            splitter = std::make_unique<RecordingSplitter>(log);
        auto policy = std::make_unique<ForceHealingOnEmptyRender>(pages);
        switch (form) {
        case Form::One:
            renderer = createTGRenderer(profile, mapper("only"), std::move(splitter), pages,
                                        std::move(policy));
            break;
        case Form::Two:
            renderer = createTGRenderer(profile, mapper("multi"), mapper("single"),
                                        std::move(splitter), pages, std::move(policy));
            break;
        case Form::Three:
            renderer =
                createTGRenderer(profile, mapper("multi"), mapper("single"), mapper("preferred"),
                                 std::move(splitter), pages, std::move(policy));
            break;
        }
        renderer->setTransform({0, 0, kFrame.width, kFrame.height},
                               {0, 0, kFrame.width, kFrame.height}, 0);
        layout.map.reset({0, 0, kFrame.width, kFrame.height}, 0);
        layout.size = kFrame;
        renderer->setSourceLayout(layout);
        renderer->configure({0, 0, kFrame.width, kFrame.height}, kFrame, {});
        source = pixels.surface(kFrame.width, kFrame.height);
        renderer->setSource(0, source.get());
    }

    // Runs one frame from damage to encoding. The coded groups and splits are cleared first, so
    // they describe this frame alone, while the modes add up over the life of the world.
    void frame(const std::vector<std::pair<RectL, sys::DamageCell>>& damage) {
        log.coded.clear();
        log.splits.clear();
        const sys::DamageMap map = damageMap(damage);
        renderer->addDamage(map, kHealQuality, kFrameQuality);
        // Read between addDamage() and render(), when the plan covers the frame about to be coded;
        // it is therefore set even if render() throws.
        planned = renderer->plannedQualityAreas();
        renderer->render();
    }

    // Frames damaged only in the bottom-right tile until the rest of the frame has settled.
    void settle() {
        // Each frame carries damage, because an empty one would trigger the heal pass of all young
        // regions. Eight frames outlast the last heal frame, which comes at t + 3 with one page
        // and t + 4 with two. The corner tile itself stays fresh.
        for (int i = 0; i < 8; ++i)
            frame({{kElsewhere, kStrong}});
    }

    // What the frame did with the tile at (x, y): 'q' coded at the frame quality, 'h' at the heal
    // quality, 's' split, '.' nothing.
    char fate(std::int32_t x, std::int32_t y) const {
        // Tests whether the point lies inside a group, since neighbouring tiles may be merged.
        // Coded groups are looked at before splits, and '?' marks a quality that is neither of the
        // two.
        for (const Coded& c : log.coded) {
            const RectL& r = c.group.rect;
            if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
                return c.quality == kFrameQuality ? 'q' : c.quality == kHealQuality ? 'h' : '?';
        }
        for (const RectL& r : log.splits)
            if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
                return 's';
        return '.';
    }

    static constexpr RectL kElsewhere{192, 48, 64, 16};

    test::AssertScope asserts;
    RenderLog log;
    std::shared_ptr<SelectionProfile> profile;
    Pixels pixels;
    std::unique_ptr<sys::Surface> source;
    SourceLayout layout;
    std::unique_ptr<TGRenderer> renderer;
    // What the last frame planned to code, by quality, as its table slots were filled.
    std::map<std::uint8_t, std::int32_t> planned;
};

// Strong damage is coded once per page from frame t and again at the heal quality from t + 3. With
// two pages that is t, t + 1, t + 3 and t + 4; a healing handler takes the second frame of each
// pair. Light damage skips the first pass and heals at t + 2, a frame earlier than strong damage.
TEST(TGRenderer, CodesAChangeForEveryPageAndOnceMoreAtTheHealQuality) {
    struct Case {
        const char* what;
        std::int32_t pages;
        bool healing;
        sys::DamageCell damage;
        const char* fates; // frames t to t + 6
    };
    const Case cases[] = {
        {"two pages", 2, false, kStrong, "qq.hh.."},
        {"two pages with a healing handler", 2, true, kStrong, "qs.hs.."},
        {"one page", 1, false, kStrong, "q..h..."},
        {"one page, light damage", 1, false, kLight, "..h...."},
        {"a move is strong damage", 1, false, {sys::DamageCell::Moved, 4, 0}, "q..h..."},
    };
    for (const Case& c : cases) {
        RendererWorld world(Form::One, c.pages, c.healing);
        world.settle();
        std::string fates;
        // The corner is damaged too, as it is in every frame here, so the empty-frame policy stays
        // out of the result.
        world.frame({{{10, 2, 20, 4}, c.damage}, {RendererWorld::kElsewhere, kStrong}});
        fates += world.fate(0, 0);
        for (int t = 1; t < 7; ++t) {
            world.frame({{RendererWorld::kElsewhere, kStrong}});
            fates += world.fate(0, 0);
        }
        EXPECT_EQ(fates, c.fates) << c.what;
        // The region is the tile the damage lies in, nothing more of the settled frame.
        EXPECT_EQ(world.fate(64, 0), '.') << c.what;
    }
}

TEST(TGRenderer, AFrameWithoutDamageHealsEverythingYoungerThanThreeAtOnce) {
    RendererWorld world(Form::One, 1);
    world.settle();
    // The light damage would not heal for two more frames, and the corner, coded now, not for
    // three.
    world.frame({{{0, 0, 64, 16}, kLight}, {RendererWorld::kElsewhere, kStrong}});
    EXPECT_EQ(world.fate(0, 0), '.');
    // The empty frame brings both forward at once, while the tile at (64, 0) has settled and is
    // left alone.
    world.frame({});
    EXPECT_EQ(world.fate(0, 0), 'h');
    EXPECT_EQ(world.fate(192, 48), 'h');
    EXPECT_EQ(world.fate(64, 0), '.');
    EXPECT_EQ(world.renderer->plannedQualityAreas().size(), 0u);
}

TEST(TGRenderer, RegionsCodedAgainInLaterFramesStillReadTheirSource) {
    RendererWorld world(Form::One, 2);
    world.settle();
    // With two pages, the frames after this one code the region from the history, without new
    // damage on it; those groups must be given their source as well.
    world.frame({{{0, 0, 64, 16}, kStrong}, {RendererWorld::kElsewhere, kStrong}});
    for (int t = 1; t < 5; ++t) {
        world.frame({{RendererWorld::kElsewhere, kStrong}});
        for (const Coded& c : world.log.coded) {
            ASSERT_EQ(c.group.sources.size(), 1u) << "frame t + " << t << " " << c.group.rect;
            EXPECT_EQ(c.group.sources.front().source, world.renderer->sources().sources[0].get());
        }
    }
}

TEST(TGRenderer, AFrameWhoseEncodingFailedIsCodedAgainWithTheNext) {
    RendererWorld world(Form::One, 1);
    world.settle();
    // Makes the encoder refuse the frame, so that render() throws before anything is recorded.
    world.log.failNext = true;
    EXPECT_THROW(world.frame({{{0, 0, 64, 16}, kStrong}, {RendererWorld::kElsewhere, kStrong}}),
                 std::runtime_error);
    world.frame({{RendererWorld::kElsewhere, kStrong}});
    // With one page a region is coded at the frame quality in its first frame alone, so 'q' shows
    // that the failed frame did not age it.
    EXPECT_EQ(world.fate(0, 0), 'q');
}

TEST(TGRenderer, AFrameThatWasNotShownIsCodedAgainAtTheQualityGiven) {
    RendererWorld world(Form::One, 1);
    world.settle();
    world.frame({{{0, 0, 64, 16}, kStrong}, {RendererWorld::kElsewhere, kStrong}});
    // Puts back what the last frame coded, now at the heal quality. The corner is damaged again in
    // the next frame and returns to the frame quality.
    world.renderer->redoLastFrame(kHealQuality);
    world.frame({{RendererWorld::kElsewhere, kStrong}});
    EXPECT_EQ(world.fate(0, 0), 'h');
    EXPECT_EQ(world.fate(192, 48), 'q');
    EXPECT_EQ(world.fate(64, 0), '.');
    // With one page it is next due at its heal pass, three frames later.
    world.frame({{RendererWorld::kElsewhere, kStrong}});
    EXPECT_EQ(world.fate(0, 0), '.');
}

TEST(TGRenderer, PlansAndShowsTheAreaOfEachQuality) {
    RendererWorld world(Form::One, 1);
    world.settle();
    // Called without render(), so that the plan can be looked at while it is pending.
    world.renderer->addDamage(damageMap({{{0, 0, 128, 16}, kStrong}}), kHealQuality, kFrameQuality);
    const std::map<std::uint8_t, std::int32_t> planned = world.renderer->plannedQualityAreas();
    EXPECT_EQ(planned, (std::map<std::uint8_t, std::int32_t>{{kFrameQuality, 128 * 16}}));
    const auto shown = world.renderer->displayedQualityAreas();
    // The two tiles of the new damage count already, although they have not been rendered.
    EXPECT_EQ(shown.at(kFrameQuality), 3 * 64 * 16); // the settled bottom-right tile too
    std::int32_t total = 0;
    for (const auto& [quality, area] : shown)
        total += area;
    // The areas together cover the frame exactly: 256 * 64 = 16384.
    EXPECT_EQ(total, kFrame.width * kFrame.height);
}

TEST(TGRenderer, SwitchesToTheHalfResolutionGridWithTheNextStrongDamage) {
    RendererWorld world(Form::One, 1);
    world.settle();
    // Half the frame's size, read at scale 2, so the frame's one source qualifies for the
    // half-resolution grid.
    const std::unique_ptr<sys::Surface> half = world.pixels.surface(128, 32, 2.0);
    world.renderer->setSource(0, half.get());
    // Light damage leaves the grid alone, so no mode is sent yet.
    world.frame({{{0, 0, 64, 16}, kLight}});
    EXPECT_EQ(TGRendererTestAccess::history(*world.renderer).grid().tileWidth, 64);
    EXPECT_TRUE(world.log.modes.empty());
    world.frame({{{0, 0, 64, 16}, kStrong}});
    EXPECT_EQ(TGRendererTestAccess::history(*world.renderer).grid().tileWidth, 126);
    EXPECT_EQ(world.log.modes, (std::vector<std::string>{"only3"}));
    ASSERT_EQ(world.log.coded.size(), 1u);
    // The frame needs 3 tiles of 126 across and 3 of 30 down, which gives 378 by 90. All of it is
    // coded, not just the damaged tile, and rect2 reaches 2 further each way.
    EXPECT_EQ(world.log.coded[0].group.rect, (RectL{0, 0, 378, 90}));
    EXPECT_EQ(world.log.coded[0].group.rect2, (RectL{0, 0, 380, 92}));
    // An empty slot emptied again changes nothing.
    world.renderer->setSource(7, nullptr);
    world.frame({{{0, 0, 64, 16}, kStrong}});
    // The grid is already the right one, so the mode is not sent a second time.
    EXPECT_EQ(world.log.modes.size(), 1u);
}

TEST(TGRenderer, ChoosesTheSingleSourceEncoderForOneAlignedSourceOnly) {
    if (sys::cpuHasSse2.load() == 0 && sys::cpuHasAvx2.load() == 0)
        GTEST_SKIP() << "the single-source encoder needs vector units";
    RendererWorld world(Form::Two, 1);
    world.frame({{{0, 0, 64, 16}, kStrong}});
    ASSERT_FALSE(world.log.coded.empty());
    EXPECT_EQ(world.log.coded.front().encoder, "single");
    world.settle();

    // A second source in the layout: the multi-source encoder codes the whole frame again, at
    // the frame's quality, which the frame's plan lists before its tables are loaded.
    world.layout.map.paint({128, 0, 128, 64}, 1);
    world.renderer->setSourceLayout(world.layout);
    const std::unique_ptr<sys::Surface> second = world.pixels.surface(256, 64);
    world.renderer->setSource(1, second.get());
    world.frame({{RendererWorld::kElsewhere, kStrong}});
    ASSERT_EQ(world.log.coded.size(), 1u);
    EXPECT_EQ(world.log.coded[0].encoder, "multi");
    EXPECT_EQ(world.log.coded[0].quality, kFrameQuality);
    // Just the corner was damaged, yet the plan holds all 16384 pixels of the frame.
    EXPECT_EQ(world.planned, (std::map<std::uint8_t, std::int32_t>{{kFrameQuality, 256 * 64}}));
    EXPECT_EQ(world.log.coded[0].group.rect, (RectL{0, 0, 256, 64}));

    // A source read through a scaling is never read directly either.
    RendererWorld scaled(Form::Two, 1);
    const std::unique_ptr<sys::Surface> big = scaled.pixels.surface(128, 32, 2.0);
    scaled.renderer->setSource(0, big.get());
    scaled.frame({{{0, 0, 64, 16}, kStrong}});
    EXPECT_EQ(scaled.log.coded.front().encoder, "multi");
}

TEST(TGRenderer, FillRegionsOfDifferentValuesNeedTheMultiSourceEncoder) {
    if (sys::cpuHasSse2.load() == 0 && sys::cpuHasAvx2.load() == 0)
        GTEST_SKIP() << "the single-source encoder needs vector units";
    FillParameters bars;
    bars.sideBarWidth = 16;
    bars.barValue = 5;
    const struct {
        RectL content;
        const char* encoder;
    } cases[] = {
        {{0, 0, kFrame.width, kFrame.height}, "single"}, // two bars of one value
        {{16, 0, 224, 64}, "multi"},                     // black bands beside value-5 bars
    };
    for (const auto& c : cases) {
        RendererWorld world(Form::Two, 1);
        world.renderer->configure(c.content, kFrame, bars);
        // The damage lies in the middle, clear of the bars, so the choice follows from the fill
        // regions of the whole frame.
        world.frame({{{64, 0, 64, 16}, kStrong}});
        ASSERT_FALSE(world.log.coded.empty());
        EXPECT_EQ(world.log.coded.back().encoder, c.encoder) << c.content;
    }
}

TEST(TGRenderer, ThePreferredEncoderCodesEveryFrame) {
    RendererWorld world(Form::Three, 1);
    world.frame({{{0, 0, 64, 16}, kStrong}});
    // This second source would send a renderer of two encoders to the multi-source one.
    world.layout.map.paint({128, 0, 128, 64}, 1);
    world.renderer->setSourceLayout(world.layout);
    world.frame({{{0, 0, 64, 16}, kStrong}});
    // frame() cleared the log, so these groups belong to the frame drawn with two sources in the
    // layout.
    for (const Coded& c : world.log.coded)
        EXPECT_EQ(c.encoder, "preferred");
    ASSERT_FALSE(world.log.coded.empty());
    world.renderer->configure({0, 0, kFrame.width, kFrame.height}, kFrame, {});
    world.frame({});
    // The other two are kept configured and on the same mode.
    EXPECT_TRUE(world.log.modes.empty());
}

} // namespace
} // namespace vx::nazo::vx3::encoder

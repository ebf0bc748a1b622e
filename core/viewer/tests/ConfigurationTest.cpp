/*
 * Checks how a viewer configuration is loaded from and saved to an in-memory store. Texts are
 * seeded or read back directly, so the stored spelling is tested along with the values. The cases
 * cover exact hint texts, fields that are deliberately not stored, and records of another type.
 */
#include "core/viewer/config/ViewerConfiguration.h"
#include "core/viewer/tests/ViewerDoubles.h"

#include <gtest/gtest.h>

namespace vx::viewer::nazo {

// Stands outside the unnamed namespace so that the configuration class can name it as a friend;
// the origin is checked through the private option.
struct ViewerConfigurationTestAccess {
    static sys::option::Origin contentHintOrigin(const ViewerConfiguration& configuration) {
        return configuration.contentHint_.getOrigin();
    }
};

namespace {

using sys::geometry::Rotation;

TEST(ViewerConfiguration, LoadsContentHintTextsExactly) {
    const struct {
        const char* stored;
        ContentHint::Enum hint;
        sys::option::Origin origin;
    } cases[] = {
        {"Video", ContentHint::Video, sys::option::UserStore},
        {"Video ", ContentHint::Video, sys::option::Program},
        {"video", ContentHint::Text, sys::option::Program},
        {"Auto", ContentHint::Auto, sys::option::UserStore},
    };
    for (const auto& c : cases) {
        ViewerConfiguration configuration("A - B");
        // Text is none of the values the accepted cases load, so finding it afterwards, as for
        // "video", shows that the stored text was refused.
        configuration.setContentHint(ContentHint::Text);
        test::MemoryStore store;
        store.seed("Type", "NazoViewer");
        store.seed("ContentHint", c.stored, sys::option::UserStore);
        configuration.load(store);
        EXPECT_EQ(configuration.getContentHint(), c.hint) << c.stored;
        EXPECT_EQ(ViewerConfigurationTestAccess::contentHintOrigin(configuration), c.origin)
            << c.stored;
    }
}

TEST(ViewerConfiguration, SavesRotationBorderAndHintButNoTextsOfItsViewer) {
    OverscanCompensation compensation({1920, 1080, 32, 60}, {1856, 1044, 32, 60});
    compensation.thicknessV = 4;
    compensation.outlineThickness = 3;
    // 7 has no enumerator. Saving must not fail on it but write a text that carries the number.
    const ViewerConfiguration configuration("USB_1a2b-1^0 - ACME", Rotation::Rotate270, "ACME",
                                            "USB_1a2b-1^0", compensation,
                                            static_cast<ContentHint::Enum>(7));
    test::MemoryStore store;
    configuration.save(store);
    EXPECT_EQ(store.text("Type"), "NazoViewer");
    EXPECT_EQ(store.text("Rotation"), "270");
    EXPECT_EQ(store.text("ContentHint"), "Unknown Enumerator Value (7)");
    EXPECT_FALSE(store.has("Identity"));
    EXPECT_FALSE(store.has("Monitor"));
    EXPECT_FALSE(store.has("Nazo"));

    // Built from the identity alone, so whatever else it holds after load came from the store.
    ViewerConfiguration loaded("USB_1a2b-1^0 - ACME");
    loaded.load(store);
    EXPECT_EQ(loaded.getRotation(), Rotation::Rotate270);
    EXPECT_EQ(loaded.getMonitor(), "");
    const OverscanCompensation back = loaded.getOverscanCompensation();
    EXPECT_EQ(back.adjustedMode, compensation.adjustedMode);
    EXPECT_EQ(back.thicknessV, 4);
    // The outline thickness of 3 is not part of the record and comes back as 0, while the border
    // thickness of 4 survives.
    EXPECT_EQ(back.outlineThickness, 0);

    // A clone copies the object and not its stored form, so it keeps the outline thickness that a
    // save and load loses.
    const auto copy = configuration.clone();
    EXPECT_EQ(copy->getIdentity(), "USB_1a2b-1^0 - ACME");
    EXPECT_EQ(copy->getOverscanCompensation().outlineThickness, 3);
}

TEST(ViewerConfiguration, RefusesARecordOfAnotherTypeAndKeepsItsValues) {
    ViewerConfiguration configuration("X");
    configuration.setRotation(Rotation::DiagonalFlipTLBR);
    test::MemoryStore store;
    store.seed("Type", "DesktopSource");
    store.seed("Rotation", "90");
    EXPECT_THROW(configuration.load(store), dez::ConfigurationLoadError);
    // The seeded 90 must not have been applied: the type is checked before any value is taken
    // over.
    EXPECT_EQ(configuration.getRotation(), Rotation::DiagonalFlipTLBR);

    // The same object loads once the type fits, so the failed attempt left it usable.
    store.seed("Type", "NazoViewer");
    store.seed("Rotation", "DiagonalFlipTRBL");
    configuration.load(store);
    EXPECT_EQ(configuration.getRotation(), Rotation::DiagonalFlipTRBL);
}

} // namespace
} // namespace vx::viewer::nazo

// The model table and the model check.
#include "core/device/stack/SkuChecker.h"
#include "core/device/stack/ModelTable.h"

#include <gtest/gtest.h>

#include <set>

namespace vx::nazo::vx3::device {
namespace {

TEST(ModelTable, SeventeenModelsWithTwoPairsOfSupportedPartners) {
    std::set<std::uint32_t> codes;
    std::size_t paired = 0;
    for (const AdapterModel& model : adapterModels()) {
        EXPECT_TRUE(codes.insert(model.productCode).second) << "each code once";
        if (model.partner)
            ++paired;
    }
    EXPECT_EQ(codes.size(), 17u);
    // The count is per model, not per pair: two pairs with both sides naming a partner give 4.
    EXPECT_EQ(paired, 4u);
    DefaultSkuChecker checker;
    for (const AdapterModel& model : adapterModels()) {
        EXPECT_TRUE(checker.isSupported(model.productCode));
        if (model.partner) {
            EXPECT_TRUE(checker.isSupported(*model.partner));
        }
    }
}

TEST(ModelTable, TheNo4kHdmiBlockIsExactly4096Codes) {
    EXPECT_FALSE(isNo4kHdmiProduct(No4kHdmiFirstCode - 1));
    EXPECT_TRUE(isNo4kHdmiProduct(No4kHdmiFirstCode));
    // Offsets 0 to 4095 are inside, so 4095 is the last code in the block and 4096 the first past
    // it.
    EXPECT_TRUE(isNo4kHdmiProduct(No4kHdmiFirstCode + 4095));
    EXPECT_FALSE(isNo4kHdmiProduct(No4kHdmiFirstCode + 4096));
    EXPECT_FALSE(isNo4kHdmiProduct(0xFFFFFFFFu));
    // Codes are padded to at least four hex digits, and longer ones are not cut.
    EXPECT_EQ(productCodeText(0x2A), "0x002A");
    EXPECT_EQ(productCodeText(0xDEADBEEF), "0xDEADBEEF");
}

// The checker remembers each code it is asked about, so the order of these calls is part of the
// test.
TEST(SkuChecker, APairedModelWaitsForItsPartnerAndAloneModelsNeverWait) {
    DefaultSkuChecker checker;
    EXPECT_TRUE(checker.partnerSeen(0x3000)) << "a model of no pair";
    EXPECT_FALSE(checker.partnerSeen(0x2004));
    EXPECT_FALSE(checker.partnerSeen(0x2004)) << "asking again does not make the partner seen";
    EXPECT_TRUE(checker.partnerSeen(0x2005)) << "its partner was asked about already";
    // The same question failed twice above; it passes now because asking about 0x2005 recorded
    // that code.
    EXPECT_TRUE(checker.partnerSeen(0x2004));
    EXPECT_FALSE(checker.partnerSeen(0x3005)) << "the other pair is separate";
}

TEST(SkuChecker, UnknownCodesAreUnsupportedWhateverWasSeen) {
    DefaultSkuChecker checker;
    // Having no partner to wait for is enough for true here, so this answer says nothing about
    // support, which isSupported decides separately.
    EXPECT_TRUE(checker.partnerSeen(0x7777)) << "recorded, and of no pair";
    EXPECT_FALSE(checker.isSupported(0x7777));
    EXPECT_FALSE(checker.isSupported(0));
}

} // namespace
} // namespace vx::nazo::vx3::device

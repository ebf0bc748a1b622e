/*
 * Implements the two profiles on top of ProfileEntry, which builds the step tables and quantisers
 * of one quality. One profile holds an entry for each of the 256 qualities and a movable current
 * index; the other holds a single entry and answers with it whatever quality is asked for. Both
 * take their code tables from checkedBuiltInCodeTables when constructed. The quantiser sets they
 * hand out are plain pointers into the entries, which own the quantisers.
 */
#include "core/encoder/profile/ProfileEntry.h"
#include "core/sys/assert/Assert.h"

namespace vx::nazo::vx3::encoder {

ProfileEntry ProfileEntry::build(std::uint8_t quality, bool reduction) {
    const QualityStepTables tables = qualityStepTables(quality, reduction);
    ProfileEntry entry;
    entry.luma = tables.luma;
    entry.chroma = tables.chroma;
    entry.lumaQuantiser = createQuantiser(tables.lumaQuantiser);
    entry.chromaQuantiser = createQuantiser(tables.chromaQuantiser);
    return entry;
}

// Planes 1 and 2 get the same chroma pointer. The set owns nothing and is valid only while an
// entry still shares the quantisers; moving the entry does not change the pointers.
QuantiserSet ProfileEntry::quantisers() const {
    QuantiserSet set;
    set.plane[0] = lumaQuantiser.get();
    set.plane[1] = chromaQuantiser.get();
    set.plane[2] = chromaQuantiser.get();
    return set;
}

CodeTableSet checkedBuiltInCodeTables() {
    CodeTableSet tables = builtInCodeTables();
    for (const CodeTable& table : tables) {
        if (table.size() > maxCodeTableEntries)
            VX_ASSERT_FAILED("a code table has at most 24 entries");
    }
    return tables;
}

namespace profiles {

class AllQualitiesProfile final : public Profile {
public:
    AllQualitiesProfile() : codeTables_(checkedBuiltInCodeTables()) {
        entries_.reserve(256);
        // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
        // not end. Pushing in ascending order is what makes an entry's index equal to its quality,
        // which indexOf relies on.
        for (int q = 0; q < 256; ++q)
            entries_.push_back(ProfileEntry::build(static_cast<std::uint8_t>(q), reduction_));
    }

    CodeTableSet codeTables() const override { return codeTables_; }
    std::vector<PlaneStepTables> stepTables() const override {
        std::vector<PlaneStepTables> tables;
        tables.reserve(entries_.size());
        for (const ProfileEntry& entry : entries_)
            tables.push_back(entry.planeTables());
        return tables;
    }
    QuantiserSet defaultQuantisers() const override {
        return entries_[defaultIndex()].quantisers();
    }
    QuantiserSet currentQuantisers() const override { return entries_[current_].quantisers(); }
    // Not the starting value of current_: until select is called, the default quantisers are those
    // of quality 255 and the current ones those of quality 64.
    std::size_t defaultIndex() const override { return 255; }
    QuantiserSet quantisersFor(std::uint8_t quality) const override {
        return entries_[indexOf(quality)].quantisers();
    }
    // A std::uint8_t is at most 255, so the result is within the 256 entries and callers need no
    // range check.
    std::size_t indexOf(std::uint8_t quality) const override { return quality; }
    void select(std::uint8_t quality) override { current_ = indexOf(quality); }
    bool reductionFlag() const override { return reduction_; }

private:
    std::vector<ProfileEntry> entries_;
    std::size_t current_ = 64;
    bool reduction_ = false;
    CodeTableSet codeTables_;
};

// With one entry, index 0 is right for every quality and select has nothing to move, so the
// default and current quantisers are the same pointers.
class FixedQualityProfile final : public Profile {
public:
    explicit FixedQualityProfile(std::uint8_t quality)
        : entry_(ProfileEntry::build(quality, false)), codeTables_(checkedBuiltInCodeTables()) {}

    CodeTableSet codeTables() const override { return codeTables_; }
    std::vector<PlaneStepTables> stepTables() const override { return {entry_.planeTables()}; }
    QuantiserSet defaultQuantisers() const override { return entry_.quantisers(); }
    QuantiserSet currentQuantisers() const override { return entry_.quantisers(); }
    std::size_t defaultIndex() const override { return 0; }
    QuantiserSet quantisersFor(std::uint8_t) const override { return entry_.quantisers(); }
    std::size_t indexOf(std::uint8_t) const override { return 0; }
    void select(std::uint8_t) override {}
    bool reductionFlag() const override { return false; }

private:
    ProfileEntry entry_;
    CodeTableSet codeTables_;
};

} // namespace profiles

std::unique_ptr<Profile> createAllQualitiesProfile() {
    return std::make_unique<profiles::AllQualitiesProfile>();
}

std::unique_ptr<Profile> createFixedQualityProfile(std::uint8_t quality) {
    return std::make_unique<profiles::FixedQualityProfile>(quality);
}

} // namespace vx::nazo::vx3::encoder

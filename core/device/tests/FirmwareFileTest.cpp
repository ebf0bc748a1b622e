// The package file: header checks, the record walk and the identity it yields.
#include "core/device/firmware/PexaFirmwareReader.h"
#include "core/device/tests/PexaPackage.h"
#include "core/sys/assert/AssertRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vx::nazo::vx3::libfirmwareupdater {
namespace {

using test::identifierRecord;
using test::pexaPackage;
using test::versionRecord;

// Keeps the return value, the printed text and the identity together, so a test can check what a
// failed parse printed as well as that it failed.
struct ParseResult {
    bool ok = false;
    std::string messages;
    FirmwareIdentity identity;
};

// Each call uses a fresh reader, so nothing carries over between cases. The null last argument
// means that no revision text is wanted; the test that checks the revision calls the reader
// directly.
ParseResult parseBytes(const std::vector<std::uint8_t>& bytes) {
    PexaFirmwareReader reader;
    ParseResult result;
    result.identity.status = 7;
    result.identity.earliestVersion = {9, 8, 7};
    std::ostringstream messages;
    result.ok = reader.parse(messages, bytes, result.identity, nullptr);
    result.messages = messages.str();
    return result;
}

TEST(PexaFirmwareFile, ReadsIdentifierVersionAndDescribesEveryRecord) {
    // The printed Num is the two tag characters read with the first as the low byte: 'R' is 0x52
    // and 'D' is 0x44, so "RD" prints as 0x4452. The unknown tag "ZZ" is printed with its position
    // and length only and does not fail the parse.
    const auto bytes = pexaPackage({identifierRecord("ABCDEFGH"),
                                    {"RE", {'r', '4', '2'}},
                                    versionRecord(1, 2, 3),
                                    {"RL", {2}},
                                    {"ZZ", {1, 2, 3, 4, 5}}});
    PexaFirmwareReader reader;
    FirmwareIdentity identity;
    // Both presets differ from what a fresh identity might hold. The 0 expected later therefore
    // has to be written by parse, and 4.5.6 has to survive it.
    identity.status = 7;
    identity.earliestVersion = {4, 5, 6};
    std::optional<std::string> revision;
    std::ostringstream messages;
    ASSERT_TRUE(reader.parse(messages, bytes, identity, &revision));
    EXPECT_EQ(identity.status, 0);
    EXPECT_EQ(identity.version, (sys::VersionTriple{1, 2, 3}));
    EXPECT_EQ(identity.earliestVersion, (sys::VersionTriple{4, 5, 6})); // left as passed
    EXPECT_EQ(std::string(identity.firmwareId.begin(), identity.firmwareId.end()), "ABCDEFGH");
    // Positions in the messages count from the start of the record area, not of the file, so the
    // first record is at 0 although the header precedes it.
    EXPECT_EQ(revision, std::optional<std::string>("r42"));
    // RD occupies 12 bytes, RE (odd) 4 + 3 + 1 pad, VE likewise 8, RL 6.
    EXPECT_EQ(messages.str(), "pos=0, Type=RD, Num=0x4452, Length=8, firmwareId = ABCDEFGH\n"
                              "pos=12, Type=RE, Num=0x4552, Length=3, Revision = r42\n"
                              "pos=20, Type=VE, Num=0x4556, Length=3, Version = 1.2.3\n"
                              "pos=28, Type=RL, Num=0x4c52, Length=1, Release type = 2\n"
                              "pos=34, Type=ZZ, Num=0x5a5a, Length=5\n");
}

TEST(PexaFirmwareFile, ALaterRecordOfTheSameTagWins) {
    const auto result = parseBytes(
        {pexaPackage({versionRecord(1, 0, 0), identifierRecord("AB"), versionRecord(3, 1, 12)})});
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.identity.version, (sys::VersionTriple{3, 1, 12}));
    // The record holds eight value bytes even for a two-letter identifier, so the comparison goes
    // through firmwareIdText, which gives the text without the filling.
    EXPECT_EQ(firmwareIdText(result.identity.firmwareId), "AB");
}

// Takes the bytes by value, so the caller's good package stays intact for the next case. The index
// is not checked and must lie inside the package.
std::vector<std::uint8_t> withByte(std::vector<std::uint8_t> bytes, std::size_t at,
                                   std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

TEST(PexaFirmwareFile, RejectsDamagedFilesWithTheirMessages) {
    const auto good = pexaPackage({identifierRecord("ID"), versionRecord(1, 2, 3)}, 4);
    // good: 12 header + 12 RD + 8 VE + 4 image = 36 bytes, area 12..32.
    auto shortByOne = good;
    // The header still states 36 bytes while 35 remain, which is the mismatch the length check has
    // to report.
    shortByOne.pop_back();
    // Byte 10 is the low byte of the record area's length, 20 in the good package. The total
    // length stays right, so parsing gets past that check and reaches the one for the area.
    auto areaTooLong = withByte(good, 10, 25); // 12 + 25 > 36
    // Messages are compared whole, so a rejected header must print its one complaint and no record
    // lines. The last two cases walk their records without complaint and still fail, because a
    // package needs both an identifier and a version. The empty area fails the same way, with
    // nothing to print.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string messages;
    } cases[] = {
        {"eleven bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 11),
         "File too small: 11bytes"},
        {"empty", {}, "File too small: 0bytes"},
        {"magic", withByte(good, 3, 'B'), "Bad magic value"},
        {"length one less", shortByOne, "Internal length (36) different to file size (35)"},
        {"area past the end", areaTooLong,
         "File too small for TLV offset=12, length=25, because filesize=36"},
        {"empty area", withByte(good, 10, 0), ""},
        {"no version", pexaPackage({identifierRecord("ID")}),
         "pos=0, Type=RD, Num=0x4452, "
         "Length=8, firmwareId = ID\n"},
        {"no identifier", pexaPackage({versionRecord(1, 2, 3)}),
         "pos=0, Type=VE, Num=0x4556, Length=3, Version = 1.2.3\n"},
    };
    for (const Case& c : cases) {
        const auto result = parseBytes(c.bytes);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.messages, c.messages) << c.name;
    }
}

TEST(PexaFirmwareFile, NeverReadsARecordBeyondTheRecordArea) {
    // The 64 image bytes behind the records give a walk that ignored the area's end something to
    // read.
    const auto good = pexaPackage({identifierRecord("ID"), versionRecord(1, 2, 3)}, 64);
    // The version record's length claims far more than the area holds (the image behind it
    // would otherwise be read as its value).
    const auto hugeValue = withByte(good, 12 + 12 + 2, 0xF0);
    // An area that ends inside the second record's header.
    const auto cutHeader = withByte(good, 10, 14);
    // Offset 12 + 12 + 2 skips the header, the RD record and the VE tag, so the low byte of the VE
    // length goes from 3 to 240 with 4 bytes left in the area. An area of 14 bytes holds the 12 of
    // RD and only 2 of the 4 header bytes of VE.
    for (const auto& bytes : {hugeValue, cutHeader}) {
        const auto result = parseBytes(bytes);
        EXPECT_FALSE(result.ok);
        // The intact first record is still printed before the failure, so the text is searched for
        // rather than compared whole.
        EXPECT_NE(result.messages.find("runs past the record area"), std::string::npos);
    }
}

TEST(PexaFirmwareFile, TooShortKnownRecordsAreReportedAndFail) {
    // Each case has one known record that is too short: 3 identifier bytes instead of 8, 2 version
    // bytes instead of 3, and a release type without its byte. The last has a valid identifier and
    // version, so the short RL alone must fail the parse.
    const std::vector<test::PexaRecord> cases[] = {
        {{"RD", {'A', 'B', 'C'}}, versionRecord(1, 0, 0)},
        {identifierRecord("ID"), {"VE", {1, 2}}},
        {identifierRecord("ID"), versionRecord(1, 0, 0), {"RL", {}}},
    };
    for (const auto& records : cases) {
        // A new recorder for each case limits the count to one parse, which must raise a single
        // assertion.
        sys::assertion::AssertRecorder recorder;
        EXPECT_FALSE(parseBytes(pexaPackage(records)).ok);
        EXPECT_EQ(recorder.count(), 1u);
    }
}

TEST(PexaFirmwareFile, ReadGivesTheWholeFileOrNothing) {
    const auto dir = std::filesystem::temp_directory_path() / "vx-pexa-read";
    std::filesystem::create_directories(dir);
    const auto bytes = pexaPackage({identifierRecord("ID"), versionRecord(1, 2, 3)}, 5000);
    {
        // Both streams are temporaries that close at the end of their statement, so the files are
        // complete on disk before the reader opens them.
        std::ofstream(dir / "a.spkg", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        std::ofstream(dir / "empty.spkg", std::ios::binary);
    }
    PexaFirmwareReader reader;
    EXPECT_EQ(reader.read((dir / "a.spkg").wstring()), bytes);
    EXPECT_TRUE(reader.read((dir / "empty.spkg").wstring()).empty());
    // A missing file and an empty one give the same empty result, so a caller cannot tell them
    // apart by it.
    EXPECT_TRUE(reader.read((dir / "missing.spkg").wstring()).empty());
    EXPECT_EQ(reader.sizeLimit(), 0x100000u);
    std::filesystem::remove_all(dir);
}

TEST(VersionDifference, PrintedForms) {
    const std::pair<VersionDifference, const char*> cases[] = {
        {VersionDifference::Unknowable, "Unknowable"},
        {VersionDifference::IdMismatch, "Id MisMatch"},
        {VersionDifference::TooEarlyForDevice, "Too Early For Device"},
        {VersionDifference::OlderThanCurrent, "Older Than Current"},
        {VersionDifference::MatchesCurrent, "Matches Current"},
        {VersionDifference::NewerThanCurrent, "Newer Than Current"},
    };
    for (const auto& [value, name] : cases)
        EXPECT_EQ(versionDifferenceName(value), name);
    // The table above names six values; a value outside them must throw instead of giving some
    // default text.
    EXPECT_THROW(versionDifferenceName(static_cast<VersionDifference>(6)), std::runtime_error);
    // Parts compare as numbers: 3 is less than 10, though as text "10" would sort first. In the
    // next line the first part decides, and the larger later parts of 1.9.9 do not count.
    EXPECT_TRUE(versionLess({1, 2, 3}, {1, 2, 10}));
    EXPECT_FALSE(versionLess({2, 0, 0}, {1, 9, 9}));
}

} // namespace
} // namespace vx::nazo::vx3::libfirmwareupdater

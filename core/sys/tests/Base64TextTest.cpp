#include "core/sys/text/Base64Text.h"
#include "core/sys/cpu/CpuFeatures.h"

#include <gtest/gtest.h>
#include <mbedtls/base64.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vx::sys {
namespace {

std::string base64Of(const std::string& bytes) {
    std::string text;
    appendBase64(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), text);
    return text;
}

TEST(Base64Text, EncodesTheStandardVectors) {
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases)
        EXPECT_EQ(base64Of(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(base64Of(std::string("\xFB\xFF\x00", 3)), "+/8A");
}

// Random bytes of every length up to 300 (every remainder, every byte value in every position
// of a group), as the cipher library's own encoder writes them, on the vector path (where the
// processor has one) and on the plain one.
TEST(Base64Text, MatchesTheCipherLibrarysEncoder) {
    for (const bool vector : {true, false}) {
        restrictCpuFeatures(true, vector);
        SCOPED_TRACE(vector ? "vector path" : "plain path");
        std::mt19937 random(7);
        for (std::size_t count = 0; count <= 300; ++count) {
            std::vector<std::uint8_t> bytes(count);
            for (auto& b : bytes)
                b = static_cast<std::uint8_t>(random());
            std::string expected(base64Length(count) + 1, '\0');
            std::size_t written = 0;
            ASSERT_EQ(mbedtls_base64_encode(reinterpret_cast<unsigned char*>(expected.data()),
                                            expected.size(), &written, bytes.data(), count),
                      0);
            expected.resize(written);
            std::string text = "prefix ";
            appendBase64(bytes.data(), count, text);
            EXPECT_EQ(text, "prefix " + expected) << count;
        }
    }
    restrictCpuFeatures(true, true);
}

} // namespace
} // namespace vx::sys

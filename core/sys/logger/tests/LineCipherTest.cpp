#include "core/sys/logger/LineCipher.h"
#include "core/sys/logger/OutputImpl.h"
#include "core/sys/logger/tests/LogTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <new>
#include <optional>
#include <regex>
#include <set>
#include <thread>
#include <vector>

namespace vx::sys::Logger {
namespace {

bool isBase64(const std::string& text) {
    return std::regex_match(
        text, std::regex("([A-Za-z0-9+/]{4})*([A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?"));
}

TEST(LineCipher, RoundTripsTextsOfEveryPaddingLength) {
    LineCipher cipher(builtInLineKey());
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string plain;
        for (std::size_t i = 0; i < length; ++i)
            plain += static_cast<char>(i * 37 % 256);
        std::string enciphered;
        cipher.encipher(plain, enciphered);
        EXPECT_TRUE(isBase64(enciphered)) << enciphered;
        // One block of vector, then the text padded to whole blocks.
        EXPECT_EQ(enciphered.size(), (16 + (length / 16 + 1) * 16 + 2) / 3 * 4) << length;
        EXPECT_EQ(LineCipher::encipheredLength(length), enciphered.size()) << length;
        std::string deciphered;
        ASSERT_TRUE(cipher.decipher(enciphered, deciphered)) << length;
        EXPECT_EQ(deciphered, plain);
    }
}

TEST(LineCipher, EqualLinesEncipherDifferently) {
    LineCipher cipher(builtInLineKey());
    std::string first;
    std::string second;
    cipher.encipher("the same line", first);
    cipher.encipher("the same line", second);
    EXPECT_NE(first, second);
    EXPECT_NE(first.find("the same"), 0u);
}

// Threads logging at once share one cipher: every line deciphers, and no two lines share a
// vector (the first block), which CBC needs to hide equal lines.
TEST(LineCipher, ThreadsEncipheringAtOnceGetLinesThatDecipherWithVectorsOfTheirOwn) {
    LineCipher cipher(builtInLineKey());
    constexpr int threads = 12;
    constexpr int linesPerThread = 300;
    std::vector<std::vector<std::string>> made(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&cipher, &made, t] {
            for (int i = 0; i < linesPerThread; ++i) {
                std::string enciphered;
                cipher.encipher("the same line", enciphered);
                made[t].push_back(enciphered);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    std::set<std::string> vectors;
    for (const auto& lines : made) {
        for (const std::string& line : lines) {
            std::string plain;
            ASSERT_TRUE(cipher.decipher(line, plain)) << line;
            ASSERT_EQ(plain, "the same line");
            // 16 bytes of vector are the first 21 base64 characters and 2 bits of the 22nd.
            vectors.insert(line.substr(0, 21));
        }
    }
    EXPECT_EQ(vectors.size(), std::size_t(threads * linesPerThread));
}

TEST(LineCipher, RejectsTextsItDidNotMake) {
    LineCipher cipher(builtInLineKey());
    std::string enciphered;
    cipher.encipher("a line of the log", enciphered);
    LineKey otherKey = builtInLineKey();
    otherKey[0] ^= 1;
    LineCipher other(otherKey);

    std::string plain;
    const std::string cases[] = {
        "",
        "not base64 at all!",
        "QUJD",                         // three bytes: less than vector and one block
        enciphered.substr(0, 24),       // a cut line
        enciphered.substr(0, 44) + "=", // broken padding of base64
    };
    for (const std::string& text : cases)
        EXPECT_FALSE(cipher.decipher(text, plain)) << text;
    // A wrong key almost always leaves invalid padding; when it happens to be valid the text
    // still differs.
    EXPECT_TRUE(!other.decipher(enciphered, plain) || plain != "a line of the log");
}

// Cipher texts made outside this code (AES-128-CBC with PKCS#7 padding, vector first, base64):
// a change of mode, padding, layout or key derivation makes old logs unreadable and fails here.
TEST(LineCipher, DeciphersKnownAnswers) {
    struct Case {
        const char* key;
        const char* cipherText; // base64 of the vector followed by the cipher text
        std::string line;
    };
    const Case cases[] = {
        // The built-in key: the first half of SHA-256 of its phrase.
        {"6A2A3CEBE6AA446CBE0B21BE1D0B1FBC",
         "ABEiM0RVZneImaq7zN3u//ko993+m35dFBcCxLJE6u8=", "short"},
        {"000102030405060708090a0b0c0d0e0f",
         "Dw4NDAsKCQgHBgUEAwIBADzJyEw/uUUL9aIvpah6lbR/IpfbiIYuXc0NY+sgTnwa", "exactly sixteen!"},
        {"000102030405060708090a0b0c0d0e0f",
         "8ODQwLCgkIBwYFBAMCAQAD2j05beKTloUfmhlhh2M2xoO99Nf9aL4x0kzZ0sCPGBk87yPKgL/"
         "oEfbaPkkJ5Tshl/YXDackspREg8IH2NEMM=",
         "12.345\tINFO\tmain.cpp\t42\tCore\tctx\tthread\tthe line, with \xC3\xA9"},
    };
    EXPECT_EQ(lineKeyText(builtInLineKey()), cases[0].key);
    for (const Case& c : cases) {
        const std::optional<LineKey> key = parseLineKey(c.key);
        ASSERT_TRUE(key) << c.key;
        LineCipher cipher(*key);
        std::string plain;
        ASSERT_TRUE(cipher.decipher(c.cipherText, plain)) << c.cipherText;
        EXPECT_EQ(plain, c.line);
        // And what it enciphers now reads back with a cipher of its own on the same key.
        std::string enciphered;
        ASSERT_TRUE(cipher.encipher(c.line, enciphered));
        LineCipher reader(*key);
        ASSERT_TRUE(reader.decipher(enciphered, plain));
        EXPECT_EQ(plain, c.line);
    }
}

TEST(LineCipher, AKeyIsWipedWhenItGoes) {
    alignas(LineKey) unsigned char storage[sizeof(LineKey)];
    auto* key = new (storage) LineKey(builtInLineKey());
    ASSERT_NE(lineKeyText(*key), std::string(32, '0'));
    key->~LineKey();
    EXPECT_EQ(std::count(std::begin(storage), std::end(storage), 0), std::ssize(storage));
}

TEST(LineCipher, KeysAreWrittenAsThirtyTwoHexDigits) {
    const LineKey key = builtInLineKey();
    const std::string text = lineKeyText(key);
    EXPECT_TRUE(std::regex_match(text, std::regex("[0-9A-F]{32}"))) << text;
    EXPECT_EQ(parseLineKey(text), key);
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(parseLineKey(lower), key);
    EXPECT_FALSE(parseLineKey(text.substr(1)));
    EXPECT_FALSE(parseLineKey(text + "0"));
    EXPECT_FALSE(parseLineKey("G" + text.substr(1)));
}

TEST(LineCipher, SegmentsAreRestoredAndBrokenOnesKeptAsTheyCame) {
    LineCipher cipher(builtInLineKey());
    const std::string secret = test::encipheredSegment("secret text");
    const std::string path = test::encipheredSegment("c:\\src\\Painter.cpp");
    struct Case {
        std::string text;
        std::string restored;
    };
    const Case cases[] = {
        {"plain text only", "plain text only"},
        {"before " + secret + " after", "before secret text after"},
        {secret + path, "secret textc:\\src\\Painter.cpp"},
        {"a @@not base64!@@ b", "a @@not base64!@@ b"},
        {"a @@QUJDRA==@@ b", "a @@QUJDRA==@@ b"}, // base64, but no enciphered text
        // A segment without its closing marker is still a segment.
        {"open " + secret.substr(0, secret.size() - 2), "open secret text"},
        {"empty @@@@ pair", "empty @@@@ pair"},
        {"tail @@", "tail @@"},
    };
    for (const Case& c : cases) {
        std::string restored;
        restoreEncipheredSegments(c.text, cipher, restored);
        EXPECT_EQ(restored, c.restored) << c.text;
    }
}

} // namespace
} // namespace vx::sys::Logger

#pragma once
// The cipher of log lines: AES-128 in CBC mode with PKCS#7 padding and a fresh initialisation
// vector per line, written as standard base64 of the vector followed by the ciphertext. The
// same form carries the "@@" segments that the build keeps enciphered.

#include <mbedtls/aes.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vx::sys::Logger {

class LineCipher;

// A key that wipes its bytes when it goes: outside a cipher's states a key exists only for as
// long as a value of this type holds it.
struct LineKey : std::array<std::uint8_t, 16> {
    ~LineKey();
};

// The key compiled into the product. It is an obfuscation default, not a secret: anyone with
// the product can derive it, so it keeps log lines from casual reading and nothing more. A
// machine that wants its logs kept from others sets its own key ("lineKey" in the machine's
// "Logger" settings). Derived when asked for, so the bytes do not appear in the image as such.
LineKey builtInLineKey();
// A cipher on the built-in key, for the outputs of a log system without a key of its own.
std::shared_ptr<LineCipher> builtInLineCipher();

// A key written as 32 hexadecimal digits (either letter case); nothing for any other text.
std::optional<LineKey> parseLineKey(std::string_view text);
std::string lineKeyText(const LineKey& key);

class LineCipher {
public:
    // The key is expanded into the cipher states and not kept. Safe to use from any number of
    // threads at once: enciphering callers are spread over lanes of their own state, so that
    // threads logging at once encipher side by side instead of taking turns.
    // Raises InternalError when the cipher library refuses the key.
    explicit LineCipher(const LineKey& key);
    ~LineCipher();
    LineCipher(const LineCipher&) = delete;
    LineCipher& operator=(const LineCipher&) = delete;

    // Replaces `base64` with the enciphered text; false (and `base64` empty) when the cipher
    // library refused, so that no line goes out half enciphered.
    bool encipher(std::string_view plain, std::string& base64);
    // Replaces `plain` with the deciphered text; false (and `plain` unspecified) when the text
    // is not base64, not a whole number of blocks, or does not decipher with this key.
    bool decipher(std::string_view base64, std::string& plain);

    // The length of the text encipher makes of `plainSize` bytes.
    static std::size_t encipheredLength(std::size_t plainSize);

private:
    static constexpr std::size_t laneCount = 8;

    // One encipherer's state. Each lane owns a disjoint range of counters (its index in the top
    // byte), so the vectors of all lanes stay unique under one prefix.
    struct alignas(64) Lane {
        // Taken by one encipherer at a time; held for one line.
        std::atomic<bool> busy{false};
        mbedtls_aes_context state;
        std::uint64_t counter = 0;
        // The vector of the lane's next line, made at the end of the line before, where the
        // processor overlaps it with the chain's last block.
        unsigned char nextVector[16] = {};
        bool haveNextVector = false;
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t capacity = 0;
    };

    Lane& takeLane();
    bool makeNextVector(Lane& lane);

    std::array<Lane, laneCount> lanes_;
    std::mutex decipherLock_;
    mbedtls_aes_context decipherState_;
    // Initialisation vectors are the enciphered pairs {random prefix, counter}: unique per line
    // and unpredictable without the key.
    std::uint64_t vectorPrefix_ = 0;
};

} // namespace vx::sys::Logger

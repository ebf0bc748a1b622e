#pragma once
// The cipher of log lines: AES-128 in CBC mode with PKCS#7 padding and a fresh initialisation
// vector per line, written as standard base64 of the vector followed by the ciphertext. The
// same form carries the "@@" segments that the build keeps enciphered.

#include <mbedtls/aes.h>

#include <array>
#include <cstdint>
#include <memory>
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
    // The key is expanded into the cipher states and not kept. Not thread-safe: one user at a
    // time (the log system's outputs share one under the log lock).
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

private:
    bool nextVector(unsigned char (&vector)[16]);

    mbedtls_aes_context encipherState_;
    mbedtls_aes_context decipherState_;
    // Initialisation vectors are the enciphered pairs {random prefix, counter}: unique per line
    // and unpredictable without the key.
    std::uint64_t vectorPrefix_ = 0;
    std::uint64_t vectorCounter_ = 0;
    std::string bytes_;
};

} // namespace vx::sys::Logger

#pragma once
// The cipher of log lines: AES-128 in CBC mode with PKCS#7 padding and a fresh initialisation
// vector per line, written as standard base64 of the vector followed by the ciphertext. The
// same form carries the "@@" segments that the build keeps enciphered.

#include <mbedtls/aes.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx::sys::Logger {

using LineKey = std::array<std::uint8_t, 16>;

// The key compiled into the product; it is derived when asked for, never stored as such.
LineKey builtInLineKey();

// A key written as 32 hexadecimal digits (either letter case); nothing for any other text.
std::optional<LineKey> parseLineKey(std::string_view text);
std::string lineKeyText(const LineKey& key);

class LineCipher {
public:
    // The key is expanded into the cipher states and not kept.
    explicit LineCipher(const LineKey& key);
    ~LineCipher();
    LineCipher(const LineCipher&) = delete;
    LineCipher& operator=(const LineCipher&) = delete;

    // Replaces `base64` with the enciphered text.
    void encipher(std::string_view plain, std::string& base64);
    // Replaces `plain` with the deciphered text; false (and `plain` unspecified) when the text
    // is not base64, not a whole number of blocks, or does not decipher with this key.
    bool decipher(std::string_view base64, std::string& plain);

private:
    void nextVector(unsigned char (&vector)[16]);

    mbedtls_aes_context encipherState_;
    mbedtls_aes_context decipherState_;
    // Initialisation vectors are the enciphered pairs {random prefix, counter}: unique per line
    // and unpredictable without the key.
    std::uint64_t vectorPrefix_ = 0;
    std::uint64_t vectorCounter_ = 0;
    std::string bytes_;
};

} // namespace vx::sys::Logger

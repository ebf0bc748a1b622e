#include "core/sys/logger/LineCipher.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/Base64Text.h"
#include "core/sys/text/HexText.h"

#include <mbedtls/base64.h>
#include <mbedtls/entropy.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/sha256.h>

#include <cstring>

namespace vx::sys::Logger {

namespace {
constexpr std::size_t blockSize = 16;

std::uint64_t randomPrefix(const void* salt) {
    std::uint64_t prefix = 0;
    mbedtls_entropy_context entropy;
    mbedtls_entropy_init(&entropy);
    unsigned char bytes[sizeof prefix];
    if (mbedtls_entropy_func(&entropy, bytes, sizeof bytes) == 0)
        std::memcpy(&prefix, bytes, sizeof prefix);
    else
        // Without an entropy source the vectors stay unique (the counter) but become
        // predictable to someone who knows the address; the line is still enciphered.
        prefix = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(salt));
    mbedtls_entropy_free(&entropy);
    mbedtls_platform_zeroize(bytes, sizeof bytes);
    return prefix;
}

// CBC over whole blocks: each block is XORed with the previous cipher block (the vector for the
// first) into its place in the output and enciphered there by the library's block function. The
// library's own CBC loop XORs byte by byte and costs a line about as much as the block cipher.
int encipherChain(mbedtls_aes_context* state, const unsigned char (&vector)[blockSize],
                  const unsigned char* plain, unsigned char* cipher, std::size_t size) {
    const unsigned char* previous = vector;
    for (std::size_t at = 0; at < size; at += blockSize) {
        unsigned char* block = cipher + at;
        for (std::size_t half = 0; half < blockSize; half += 8) {
            std::uint64_t word;
            std::uint64_t chain;
            std::memcpy(&word, plain + at + half, sizeof word);
            std::memcpy(&chain, previous + half, sizeof chain);
            word ^= chain;
            std::memcpy(block + half, &word, sizeof word);
        }
        const int result = mbedtls_aes_crypt_ecb(state, MBEDTLS_AES_ENCRYPT, block, block);
        if (result != 0)
            return result;
        previous = block;
    }
    return 0;
}

} // namespace

LineKey::~LineKey() {
    mbedtls_platform_zeroize(data(), size());
}

std::shared_ptr<LineCipher> builtInLineCipher() {
    return std::make_shared<LineCipher>(builtInLineKey());
}

LineKey builtInLineKey() {
    // The phrase is hashed at run time, so the key bytes never appear in the image.
    static constexpr char phrase[] = "Vextrel log line cipher, built-in key, generation 1";
    unsigned char digest[32];
    const int result = mbedtls_sha256_ret(reinterpret_cast<const unsigned char*>(phrase),
                                          sizeof phrase - 1, digest, 0);
    if (result != 0)
        throw InternalError("the built-in log key cannot be derived",
                            static_cast<std::uint32_t>(-result));
    LineKey key{};
    std::memcpy(key.data(), digest, key.size());
    mbedtls_platform_zeroize(digest, sizeof digest);
    return key;
}

std::optional<LineKey> parseLineKey(std::string_view text) {
    LineKey key{};
    if (text.size() != key.size() * 2)
        return std::nullopt;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = hexDigitValue(text[2 * i]);
        const int low = hexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return key;
}

std::string lineKeyText(const LineKey& key) {
    return bytesToHexString(key.data(), key.size());
}

LineCipher::LineCipher(const LineKey& key) {
    mbedtls_aes_init(&encipherState_);
    mbedtls_aes_init(&decipherState_);
    int result = mbedtls_aes_setkey_enc(&encipherState_, key.data(), 128);
    if (result == 0)
        result = mbedtls_aes_setkey_dec(&decipherState_, key.data(), 128);
    if (result != 0) {
        mbedtls_aes_free(&encipherState_);
        mbedtls_aes_free(&decipherState_);
        throw InternalError("the log key cannot be expanded", static_cast<std::uint32_t>(-result));
    }
    vectorPrefix_ = randomPrefix(this);
}

LineCipher::~LineCipher() {
    mbedtls_aes_free(&encipherState_);
    mbedtls_aes_free(&decipherState_);
    mbedtls_platform_zeroize(bytes_.data(), bytes_.size());
}

bool LineCipher::nextVector(unsigned char (&vector)[16]) {
    unsigned char nonce[blockSize];
    std::memcpy(nonce, &vectorPrefix_, sizeof vectorPrefix_);
    std::memcpy(nonce + sizeof vectorPrefix_, &vectorCounter_, sizeof vectorCounter_);
    ++vectorCounter_;
    return mbedtls_aes_crypt_ecb(&encipherState_, MBEDTLS_AES_ENCRYPT, nonce, vector) == 0;
}

bool LineCipher::encipher(std::string_view plain, std::string& base64) {
    base64.clear();
    const std::size_t padding = blockSize - plain.size() % blockSize;
    const std::size_t cipherSize = plain.size() + padding;
    bytes_.resize(blockSize + cipherSize * 2);
    auto* data = reinterpret_cast<unsigned char*>(bytes_.data());
    unsigned char* vector = data;
    unsigned char* padded = data + blockSize + cipherSize;
    unsigned char* cipherText = data + blockSize;

    unsigned char initial[blockSize];
    if (!nextVector(initial))
        return false;
    std::memcpy(vector, initial, blockSize);
    std::memcpy(padded, plain.data(), plain.size());
    std::memset(padded + plain.size(), static_cast<int>(padding), padding);
    const int enciphered = encipherChain(&encipherState_, initial, padded, cipherText, cipherSize);
    mbedtls_platform_zeroize(padded, cipherSize);
    if (enciphered != 0)
        return false;

    appendBase64(data, blockSize + cipherSize, base64);
    return true;
}

bool LineCipher::decipher(std::string_view base64, std::string& plain) {
    std::size_t decodedSize = 0;
    const auto* source = reinterpret_cast<const unsigned char*>(base64.data());
    bytes_.resize(base64.size() / 4 * 3 + 3);
    auto* data = reinterpret_cast<unsigned char*>(bytes_.data());
    if (mbedtls_base64_decode(data, bytes_.size(), &decodedSize, source, base64.size()) != 0)
        return false;
    if (decodedSize < 2 * blockSize || decodedSize % blockSize != 0)
        return false;
    const std::size_t cipherSize = decodedSize - blockSize;
    plain.resize(cipherSize);
    unsigned char vector[blockSize];
    std::memcpy(vector, data, blockSize);
    if (mbedtls_aes_crypt_cbc(&decipherState_, MBEDTLS_AES_DECRYPT, cipherSize, vector,
                              data + blockSize,
                              reinterpret_cast<unsigned char*>(plain.data())) != 0)
        return false;
    const auto padding = static_cast<unsigned char>(plain.back());
    if (padding == 0 || padding > blockSize)
        return false;
    for (std::size_t i = cipherSize - padding; i < cipherSize; ++i) {
        if (static_cast<unsigned char>(plain[i]) != padding)
            return false;
    }
    plain.resize(cipherSize - padding);
    return true;
}

} // namespace vx::sys::Logger

#include "core/sys/logger/LineCipher.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/Base64Text.h"
#include "core/sys/text/HexText.h"

#include <mbedtls/base64.h>
#include <mbedtls/entropy.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/sha256.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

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

// CBC with PKCS#7 padding: each block is XORed with the previous cipher block (the vector for
// the first) straight into its place in the output and enciphered there by the library's block
// function. The library's own CBC loop XORs byte by byte and costs a line about as much as the
// block cipher, and a padded copy of the line would be one more pass over it. The last block,
// which takes the padding, is assembled in its place too, where its ciphertext replaces it.
int encipherChain(mbedtls_aes_context* state, const unsigned char* vector, std::string_view plain,
                  unsigned char* cipher) {
    const auto* source = reinterpret_cast<const unsigned char*>(plain.data());
    const std::size_t whole = plain.size() / blockSize * blockSize;
    const unsigned char* previous = vector;
    auto chainBlock = [&](const unsigned char* in, unsigned char* block) {
        for (std::size_t half = 0; half < blockSize; half += 8) {
            std::uint64_t word;
            std::uint64_t chain;
            std::memcpy(&word, in + half, sizeof word);
            std::memcpy(&chain, previous + half, sizeof chain);
            word ^= chain;
            std::memcpy(block + half, &word, sizeof word);
        }
        previous = block;
        return mbedtls_aes_crypt_ecb(state, MBEDTLS_AES_ENCRYPT, block, block);
    };
    for (std::size_t at = 0; at < whole; at += blockSize) {
        if (const int result = chainBlock(source + at, cipher + at); result != 0)
            return result;
    }
    const std::size_t rest = plain.size() - whole;
    unsigned char* const last = cipher + whole;
    std::memcpy(last, source + whole, rest);
    std::memset(last + rest, static_cast<int>(blockSize - rest), blockSize - rest);
    return chainBlock(last, last);
}

// Spreads the threads over the lanes by their identity. Not a thread_local: in a library loaded
// at run time that is memory the loader frees on another thread once a detached thread has
// ended, which the race detector cannot order after that thread's own reads.
std::size_t homeLane() {
    const std::uint64_t id = std::hash<std::thread::id>{}(std::this_thread::get_id());
    return static_cast<std::size_t>((id * 0x9E3779B97F4A7C15ULL) >> 32);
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
    mbedtls_aes_init(&decipherState_);
    for (Lane& lane : lanes_)
        mbedtls_aes_init(&lane.state);
    int result = mbedtls_aes_setkey_dec(&decipherState_, key.data(), 128);
    for (std::size_t i = 0; i < laneCount && result == 0; ++i) {
        result = mbedtls_aes_setkey_enc(&lanes_[i].state, key.data(), 128);
        lanes_[i].counter = std::uint64_t{i} << 56;
    }
    if (result != 0) {
        for (Lane& lane : lanes_)
            mbedtls_aes_free(&lane.state);
        mbedtls_aes_free(&decipherState_);
        throw InternalError("the log key cannot be expanded", static_cast<std::uint32_t>(-result));
    }
    vectorPrefix_ = randomPrefix(this);
}

LineCipher::~LineCipher() {
    for (Lane& lane : lanes_)
        mbedtls_aes_free(&lane.state);
    mbedtls_aes_free(&decipherState_);
}

std::size_t LineCipher::encipheredLength(std::size_t plainSize) {
    return base64Length(blockSize + plainSize + blockSize - plainSize % blockSize);
}

LineCipher::Lane& LineCipher::takeLane() {
    const std::size_t home = homeLane();
    // A busy home lane sends the caller on to the next free one rather than to wait; with every
    // lane busy (more threads than lanes) it lets the others run between rounds.
    for (std::size_t turn = 0;; ++turn) {
        Lane& lane = lanes_[(home + turn) % laneCount];
        if (!lane.busy.load(std::memory_order_relaxed) &&
            !lane.busy.exchange(true, std::memory_order_acquire))
            return lane;
        if (turn % laneCount == laneCount - 1)
            std::this_thread::yield();
    }
}

bool LineCipher::makeNextVector(Lane& lane) {
    unsigned char nonce[blockSize];
    std::memcpy(nonce, &vectorPrefix_, sizeof vectorPrefix_);
    std::memcpy(nonce + sizeof vectorPrefix_, &lane.counter, sizeof lane.counter);
    ++lane.counter;
    lane.haveNextVector =
        mbedtls_aes_crypt_ecb(&lane.state, MBEDTLS_AES_ENCRYPT, nonce, lane.nextVector) == 0;
    return lane.haveNextVector;
}

bool LineCipher::encipher(std::string_view plain, std::string& base64) {
    base64.clear();
    Lane& lane = takeLane();
    struct Release {
        Lane& lane;
        ~Release() { lane.busy.store(false, std::memory_order_release); }
    } release{lane};
    if (!lane.haveNextVector && !makeNextVector(lane))
        return false;
    const std::size_t cipherSize = plain.size() + blockSize - plain.size() % blockSize;
    // Every byte is written below, so the buffer only grows, without being filled first.
    if (lane.capacity < blockSize + cipherSize) {
        lane.capacity = std::max(blockSize + cipherSize, 2 * lane.capacity);
        lane.bytes = std::make_unique_for_overwrite<unsigned char[]>(lane.capacity);
    }
    unsigned char* const data = lane.bytes.get();
    std::memcpy(data, lane.nextVector, blockSize);
    lane.haveNextVector = false;
    if (encipherChain(&lane.state, data, plain, data + blockSize) != 0)
        return false;
    // A vector that cannot be made now is tried again before the next line.
    makeNextVector(lane);
    appendBase64(data, blockSize + cipherSize, base64);
    return true;
}

bool LineCipher::decipher(std::string_view base64, std::string& plain) {
    std::size_t decodedSize = 0;
    const auto* source = reinterpret_cast<const unsigned char*>(base64.data());
    std::string bytes(base64.size() / 4 * 3 + 3, '\0');
    auto* data = reinterpret_cast<unsigned char*>(bytes.data());
    if (mbedtls_base64_decode(data, bytes.size(), &decodedSize, source, base64.size()) != 0)
        return false;
    if (decodedSize < 2 * blockSize || decodedSize % blockSize != 0)
        return false;
    const std::size_t cipherSize = decodedSize - blockSize;
    plain.resize(cipherSize);
    unsigned char vector[blockSize];
    std::memcpy(vector, data, blockSize);
    const std::lock_guard guard(decipherLock_);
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

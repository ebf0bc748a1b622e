/*
 * Implements an identifier value over sixteen heap bytes and converts it to and from text through
 * the platform layer. Each object has its own array, so changing one identifier by assignment or
 * parsing leaves its copies alone.
 */
#include "core/sys/object/Uuid.h"

#include "core/sys/errors/Exceptions.h"
#include "os/Uuid.h"

#include <algorithm>
#include <cstring>

namespace vx::sys {

namespace {
constexpr std::uint32_t BadGuidTextMessage = 46;

using Bytes = std::uint8_t[16];
// The caller must pass 16 readable bytes; the cast restores the array type that the conversion
// functions take, which a heap pointer has lost.
Bytes& asArray(std::uint8_t* bytes) {
    return *reinterpret_cast<Bytes*>(bytes);
}
} // namespace

std::string uuidToString(const std::uint8_t (&bytes)[16]) {
    std::string text = os::uuid::toString(bytes);
    // Changes just a to f, without consulting a locale; digits and "-" pass through.
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return text;
}

bool uuidFromString(const std::string& text, std::uint8_t (&bytes)[16]) {
    return os::uuid::fromString(text, bytes);
}

Uuid::Uuid() : bytes_(new std::uint8_t[16]()) {}

Uuid::Uuid(const std::uint8_t (&bytes)[16]) : bytes_(new std::uint8_t[16]) {
    std::memcpy(bytes_.get(), bytes, 16);
}

// Declaring this copy suppresses the implicit move, so std::move on a Uuid copies too and bytes_
// is not left null.
Uuid::Uuid(const Uuid& other) : bytes_(new std::uint8_t[16]) {
    std::memcpy(bytes_.get(), other.bytes_.get(), 16);
}

Uuid& Uuid::operator=(const Uuid& other) {
    // memcpy must not be given overlapping ranges, hence the test for self-assignment.
    if (this != &other)
        std::memcpy(bytes_.get(), other.bytes_.get(), 16);
    return *this;
}

Uuid::~Uuid() = default;

Uuid Uuid::create() {
    std::uint8_t bytes[16];
    os::uuid::create(bytes);
    return Uuid(bytes);
}

Uuid Uuid::fromString(const std::string& text) {
    Uuid result;
    if (!result.parseInto(text))
        throw MessageException(BadGuidTextMessage);
    return result;
}

bool Uuid::parseInto(const std::string& text) {
    return uuidFromString(text, asArray(bytes_.get()));
}

std::string Uuid::toString() const {
    return uuidToString(asArray(bytes_.get()));
}

std::vector<char> Uuid::textBytes() const {
    const std::string text = toString();
    return {text.begin(), text.end()};
}

bool operator==(const Uuid& a, const Uuid& b) {
    return std::memcmp(a.bytes_.get(), b.bytes_.get(), 16) == 0;
}

const Uuid& Uuid::nil() {
    // Built on the first call; the language makes that initialisation happen once even when
    // threads arrive together.
    static const Uuid value = fromString("00000000-0000-0000-0000-000000000000");
    return value;
}

std::ostream& operator<<(std::ostream& stream, const Uuid& uuid) {
    return stream << uuid.toString();
}

} // namespace vx::sys

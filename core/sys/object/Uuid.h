#pragma once
// A globally unique identifier value: 16 bytes of its own on the heap (a copy allocates anew).
// Text form: 36 upper-case hexadecimal digits in groups of 8, 4, 4, 4 and 12 joined by "-".

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vx::sys {

class Uuid {
public:
    // The nil identifier (all zero bytes).
    Uuid();
    explicit Uuid(const std::uint8_t (&bytes)[16]);
    Uuid(const Uuid& other);
    Uuid& operator=(const Uuid& other);
    ~Uuid();

    // A new random identifier from the platform's generator.
    static Uuid create();
    // MessageException 46 when the text is not an identifier.
    static Uuid fromString(const std::string& text);
    // Reads the text into this identifier; false (and nothing changed) when it is not valid.
    bool parseInto(const std::string& text);

    std::string toString() const;
    std::vector<char> textBytes() const;
    const std::uint8_t* bytes() const { return bytes_.get(); }

    friend bool operator==(const Uuid& a, const Uuid& b);

    // The process-wide nil identifier, made from "00000000-0000-0000-0000-000000000000".
    static const Uuid& nil();

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
};

std::ostream& operator<<(std::ostream& stream, const Uuid& uuid);

// The text form of 16 identifier bytes, upper case.
std::string uuidToString(const std::uint8_t (&bytes)[16]);
// True when the platform accepts the text; the bytes are then set.
bool uuidFromString(const std::string& text, std::uint8_t (&bytes)[16]);

} // namespace vx::sys

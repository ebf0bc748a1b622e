/*
 * Creates UUIDs and converts them between text and 16 bytes, which hold the system's UUID
 * structure as it lies in memory. The first three fields are little-endian there: bytes 33 22 11
 * 00 print as 00112233.
 */
#include "os/Uuid.h"

#include <windows.h>

#include <rpc.h>

#include <cstring>

namespace vx::os::uuid {

bool create(std::uint8_t (&bytes)[16]) {
    UUID value;
    if (::UuidCreate(&value) != RPC_S_OK)
        return false;
    std::memcpy(bytes, &value, 16);
    return true;
}

std::string toString(const std::uint8_t (&bytes)[16]) {
    UUID value;
    std::memcpy(&value, bytes, 16);
    RPC_CSTR text = nullptr;
    if (::UuidToStringA(&value, &text) != RPC_S_OK)
        return {};
    std::string result(reinterpret_cast<const char*>(text));
    ::RpcStringFreeA(&text);
    return result;
}

bool fromString(const std::string& text, std::uint8_t (&bytes)[16]) {
    // The platform reads a null text as the nil identifier; an empty one is no identifier.
    if (text.empty())
        return false;
    UUID value;
    // The system call takes a non-const pointer, so it gets a copy. On failure bytes keeps its old
    // content.
    std::string copy = text;
    if (::UuidFromStringA(reinterpret_cast<RPC_CSTR>(copy.data()), &value) != RPC_S_OK)
        return false;
    std::memcpy(bytes, &value, 16);
    return true;
}

} // namespace vx::os::uuid

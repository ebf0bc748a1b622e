#pragma once
// The AVX2 form of the base64 encoder's main loop, chosen by Base64Text.cpp when the processor
// has AVX2. Built with -mavx2 alone: nothing may call into this unit before the flag has been
// tested.

#include <cstddef>
#include <cstdint>

namespace vx::sys::avx2 {

// Encodes groups of 24 bytes into 32 characters at `out` while 28 bytes remain at the group's
// start (each step reads 4 bytes beyond its group); returns the number of bytes encoded, a
// multiple of 24, so that the plain encoder continues from there.
std::size_t encodeBase64Groups(const std::uint8_t* bytes, std::size_t count, char* out);

} // namespace vx::sys::avx2

#pragma once
// The error codes that the instrumentation directory and its counter blocks throw with.

#include <cstdint>

namespace vx::sys::instrumentation {

constexpr std::uint32_t NameTooLong = 35;
constexpr std::uint32_t DirectoryFull = 36;
constexpr std::uint32_t NoFreeEntry = 37;
constexpr std::uint32_t NameExists = 38;

} // namespace vx::sys::instrumentation

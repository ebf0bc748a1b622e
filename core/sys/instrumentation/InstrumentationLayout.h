#pragma once
// The shared-memory formats of the instrumentation directory and its counter blocks, which
// monitoring tools of other processes read. Little-endian; indices are entry numbers, -1 none.
// What is read from these areas is never trusted: every index and count is checked against the
// fixed sizes below before it is used.

#include <cstddef>
#include <cstdint>

namespace vx::sys::instrumentation {

constexpr std::uint32_t DirectoryCapacity = 20;
constexpr std::size_t DirectoryNameLength = 100;

struct DirectoryLayout {
    std::uint32_t count;
    std::uint32_t capacity;
    // Each a name of at most 100 characters and a zero byte.
    char names[DirectoryCapacity][DirectoryNameLength + 1];
};

constexpr std::uint32_t BlockFormat = 2;
constexpr std::int32_t NoEntry = -1;

struct BlockHeader {
    std::uint32_t size;
    std::uint32_t format;
    std::int32_t freeHead;
    std::int32_t levelHead;
    std::int32_t counterHead;
    std::int32_t wideCounterHead;
};

// A 32-bit level or counter.
struct Entry32 {
    std::int32_t next;
    char name[104];
    std::uint32_t value;
};

// A 64-bit counter.
struct Entry64 {
    std::int32_t next;
    char name[100];
    std::uint64_t value;
};

constexpr std::size_t EntrySize = 112;

constexpr std::size_t blockSize(std::uint32_t entries) {
    return sizeof(BlockHeader) + std::size_t(entries) * EntrySize;
}

static_assert(sizeof(DirectoryLayout) == 2028);
static_assert(offsetof(DirectoryLayout, names) == 8);
static_assert(sizeof(BlockHeader) == 24);
static_assert(sizeof(Entry32) == EntrySize && offsetof(Entry32, value) == 108);
static_assert(sizeof(Entry64) == EntrySize && offsetof(Entry64, value) == 104);
static_assert(blockSize(400) == 44824);

} // namespace vx::sys::instrumentation

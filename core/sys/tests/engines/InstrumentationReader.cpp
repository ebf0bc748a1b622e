// The second process of the instrumentation tests: it opens a counter block by name, as a
// monitoring tool would, finds a 32-bit counter by its full name and watches it grow.
//
//     core_sys_instrumentation_reader <name prefix> <block name> <entries> <counter name>
//
// Exit code 0 when the counter grew, 1 when the block or the counter is not there, 2 when the
// counter did not change in time.

#include "core/sys/instrumentation/InstrumentationLayout.h"
#include "core/sys/memory/SharedMemory.h"
#include "os/Testing.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

using namespace vx::sys;
using namespace vx::sys::instrumentation;

namespace {

// The counter's value, read whole; null when the block lists no such counter.
const std::uint32_t* findCounter(const unsigned char* block, std::uint32_t entries,
                                 const std::string& name) {
    const auto* header = reinterpret_cast<const BlockHeader*>(block);
    std::int32_t index = header->counterHead;
    for (std::uint32_t visited = 0;
         index >= 0 && std::uint32_t(index) < entries && visited < entries; ++visited) {
        const auto* entry =
            reinterpret_cast<const Entry32*>(block + sizeof(BlockHeader) + index * EntrySize);
        if (std::string(entry->name, ::strnlen(entry->name, sizeof(entry->name))) == name)
            return &entry->value;
        index = entry->next;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5)
        return 1;
    vx::os::testing::setSharedMemoryNamePrefix(argv[1]);
    const std::uint32_t entries = static_cast<std::uint32_t>(std::stoul(argv[3]));
    try {
        const auto memory =
            SharedMemory::create(argv[2], blockSize(entries), SharedMemory::AccessDefault);
        if (!memory->openedExisting())
            return 1;
        const auto* block = static_cast<const unsigned char*>(memory->getAddress());
        const std::uint32_t* counter = findCounter(block, entries, argv[4]);
        if (counter == nullptr)
            return 1;
        const std::uint32_t first = std::atomic_ref<const std::uint32_t>(*counter).load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::atomic_ref<const std::uint32_t>(*counter).load() != first)
                return 0;
            std::this_thread::yield();
        }
        return 2;
    } catch (...) {
        return 1;
    }
}

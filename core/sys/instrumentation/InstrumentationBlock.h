#pragma once
// One process's block of named counters, listed in an instrumentation directory. Counters are
// updated by plain stores; a reader in another process reads whole aligned values and needs no
// lock. Allocation and release are serialised within the process by the block's lock.

#include "core/sys/instrumentation/InstrumentationDirectory.h"
#include "core/sys/instrumentation/InstrumentationLayout.h"
#include "core/sys/memory/SharedMemory.h"
#include "core/sys/threads/CriticalSection.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::sys::instrumentation {

enum class CounterList { Level32, Counter32, Counter64 };

class InstrumentationBlock {
public:
    // Takes the block's memory (shared when the directory is, else private) and registers its
    // name in the directory. Names listed whose memory nobody holds (left by processes that died)
    // are reclaimed. Throws what registration throws, and StringException 38 when a block of that
    // name is alive in another process.
    InstrumentationBlock(std::unique_ptr<InstrumentationDirectory> directory,
                         const std::string& name, std::uint32_t entries);
    // Unregisters the name and releases the memory.
    ~InstrumentationBlock();
    InstrumentationBlock(const InstrumentationBlock&) = delete;
    InstrumentationBlock& operator=(const InstrumentationBlock&) = delete;

    // Takes a free entry into the list under the name (cut to what the entry holds) and returns
    // its value, set to 0. StringException 38 when the name is in any list already,
    // MessageException 37 when no entry is free.
    std::uint32_t* allocate32(CounterList list, const std::string& name);
    std::uint64_t* allocate64(const std::string& name);
    // Gives the entry of the name back to the free list; an unknown name is ignored.
    void release(CounterList list, const std::string& name);

    const std::string& getName() const { return name_; }
    std::uint32_t getEntryCount() const { return entries_; }
    bool isShared() const { return memory_ != nullptr; }
    const InstrumentationDirectory& getDirectory() const { return *directory_; }
    InstrumentationDirectory& getDirectory() { return *directory_; }

private:
    // The tests' view of its state.
    friend struct InstrumentationBlockTestAccess;

    // Lists the name, reclaiming names that processes which died left behind.
    void list();
    static bool heldByNobody(const std::string& name);
    std::int32_t* head(CounterList list);
    unsigned char* entry(std::int32_t index);
    std::int32_t* nextOf(std::int32_t index);
    bool valid(std::int32_t index) const { return index >= 0 && std::uint32_t(index) < entries_; }
    bool listed(const std::string& name);
    std::int32_t takeFree(CounterList list);

    CriticalSection lock_;
    std::unique_ptr<InstrumentationDirectory> directory_;
    std::string name_;
    std::uint32_t entries_;
    std::unique_ptr<SharedMemory> memory_;
    std::unique_ptr<std::uint64_t[]> private_;
    BlockHeader* header_ = nullptr;
    unsigned char* entryBase_ = nullptr;
};

// A new block registered in the named directory.
std::unique_ptr<InstrumentationBlock> createInstrumentationBlock(const std::string& directoryName,
                                                                 const std::string& blockName,
                                                                 std::uint32_t entries);

} // namespace vx::sys::instrumentation

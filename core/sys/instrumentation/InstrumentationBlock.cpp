/*
 * Hands out named counter values from one fixed array of entries, threaded by index into a free
 * list and one list for each kind of counter. The constructor takes the memory, lists the name and
 * chains the entries as free; allocation moves an entry to the head of a kind's list and release
 * moves it back. The lock guards these lists, not the values written through the returned
 * pointers. Heads and links lie in the block itself, so an index is checked before it is followed.
 */
#include "core/sys/instrumentation/InstrumentationBlock.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/instrumentation/InstrumentationErrors.h"
#include "core/sys/logger/Logged.h"
#include "os/Error.h"

#include <algorithm>
#include <cstring>

namespace vx::sys::instrumentation {

namespace {
// One byte less than the name field, so a stored name keeps a closing zero: 103 characters in a
// 32-bit entry, 99 in a 64-bit one.
std::size_t nameLength(CounterList list) {
    return list == CounterList::Counter64 ? sizeof(Entry64::name) - 1 : sizeof(Entry32::name) - 1;
}
} // namespace

InstrumentationBlock::InstrumentationBlock(std::unique_ptr<InstrumentationDirectory> directory,
                                           const std::string& name, std::uint32_t entries)
    : directory_(std::move(directory)), name_(name), entries_(entries) {
    const std::size_t size = blockSize(entries_);
    // The memory is taken before the name is listed: a listed name whose memory nobody holds is
    // then one that a process which died left behind.
    if (directory_->isShared()) {
        bool heldElsewhere = false;
        try {
            memory_ = SharedMemory::create(name_, size, SharedMemory::AccessConsoleUserRead);
        } catch (const SystemMessageException& error) {
            // A live block of that name that this process may not even open.
            heldElsewhere = error.getSystemError() == os::ErrorAlreadyExists;
        } catch (const Exception&) {
            memory_.reset();
            static const Logger::Logged logger("Instrumentation");
            VX_LOG_AT(logger, Logger::Warn)
                << "the block " << name_
                << " stays private to this process: " << describeCurrentException();
        }
        // Thrown before list(), so the other process's listing stays untouched; the destructor,
        // which would unregister the name, does not run for a constructor that throws.
        if (heldElsewhere || (memory_ && memory_->openedExisting())) {
            memory_.reset();
            throw StringException(NameExists, name_);
        }
    }
    list();
    if (memory_) {
        header_ = static_cast<BlockHeader*>(memory_->getAddress());
    } else {
        private_ = std::make_unique<std::uint64_t[]>((size + 7) / 8);
        header_ = reinterpret_cast<BlockHeader*>(private_.get());
    }
    entryBase_ = reinterpret_cast<unsigned char*>(header_) + sizeof(BlockHeader);
    header_->size = static_cast<std::uint32_t>(size);
    header_->format = BlockFormat;
    header_->freeHead = entries_ > 0 ? 0 : NoEntry;
    header_->levelHead = NoEntry;
    header_->counterHead = NoEntry;
    header_->wideCounterHead = NoEntry;
    // Chains the free list in index order; with 3 entries the links are 0 to 1, 1 to 2 and 2 to
    // NoEntry.
    for (std::uint32_t i = 0; i < entries_; ++i)
        *nextOf(static_cast<std::int32_t>(i)) =
            i + 1 < entries_ ? static_cast<std::int32_t>(i + 1) : NoEntry;
}

// The name goes first, while memory_ is still held; the memory follows with the members. The other
// order would leave a listed name without a holder for a moment.
InstrumentationBlock::~InstrumentationBlock() {
    directory_->unregisterName(name_);
}

void InstrumentationBlock::list() {
    try {
        directory_->registerName(name_);
        return;
    } catch (const MessageException& error) {
        // Only the holder of the name's memory may take the names of processes that died.
        if (!memory_)
            throw;
        // memory_ was freshly created, so no other process held memory of this name and the old
        // listing can go.
        if (error.getMessageId() == NameExists) {
            directory_->unregisterName(name_);
        } else if (error.getMessageId() != DirectoryFull ||
                   directory_->dropNames(heldByNobody) == 0) {
            throw;
        }
    }
    static const Logger::Logged logger("Instrumentation");
    VX_LOG_AT(logger, Logger::Info)
        << "names of blocks that nobody holds were reclaimed for " << name_;
    directory_->registerName(name_);
}

// Asked by dropNames for the names in a full directory. The probe is only as large as a header and
// is closed on return, so asking does not keep a dead block's memory alive.
bool InstrumentationBlock::heldByNobody(const std::string& name) {
    try {
        // A block's memory goes with its last holder: a fresh mapping means nobody held it.
        const std::unique_ptr<SharedMemory> probe =
            SharedMemory::create(name, sizeof(BlockHeader), SharedMemory::AccessConsoleUserRead);
        return !probe->openedExisting();
    } catch (const Exception&) {
        // Held by a process this one may not open, or unknown: kept.
        return false;
    }
}

std::int32_t* InstrumentationBlock::head(CounterList list) {
    switch (list) {
    case CounterList::Level32:
        return &header_->levelHead;
    case CounterList::Counter32:
        return &header_->counterHead;
    default:
        return &header_->wideCounterHead;
    }
}

// The index must have passed valid(): nothing is checked here, and NoEntry would give an address
// before the array.
unsigned char* InstrumentationBlock::entry(std::int32_t index) {
    return entryBase_ + std::size_t(index) * EntrySize;
}

std::int32_t* InstrumentationBlock::nextOf(std::int32_t index) {
    return reinterpret_cast<std::int32_t*>(entry(index));
}

// Searches all three lists, cutting the name as each would store it. Names that agree in their
// first 99 characters therefore count as the same against the 64-bit list, while the 32-bit lists
// compare up to 103.
bool InstrumentationBlock::listed(const std::string& name) {
    for (const CounterList list :
         {CounterList::Level32, CounterList::Counter32, CounterList::Counter64}) {
        const std::size_t length = nameLength(list);
        const std::string stored = name.substr(0, length);
        // At most one visit per entry, so a broken chain cannot loop.
        std::int32_t index = *head(list);
        for (std::uint32_t visited = 0; valid(index) && visited < entries_; ++visited) {
            const char* text = reinterpret_cast<const char*>(entry(index) + 4);
            if (std::string(text, ::strnlen(text, length)) == stored)
                return true;
            index = *nextOf(index);
        }
    }
    return false;
}

// Runs under the caller's lock_. In a fresh block the first take sets freeHead to 1 and makes
// entry 0 the list's head; a second take for the same list sets freeHead to 2 and links entry 1 in
// front of entry 0.
std::int32_t InstrumentationBlock::takeFree(CounterList list) {
    const std::int32_t index = header_->freeHead;
    if (!valid(index))
        throw MessageException(NoFreeEntry);
    header_->freeHead = *nextOf(index);
    *nextOf(index) = *head(list);
    *head(list) = index;
    return index;
}

std::uint32_t* InstrumentationBlock::allocate32(CounterList list, const std::string& name) {
    ScopedLock lock(lock_);
    // An Entry32 has its value at offset 108, which is the middle of an Entry64's value at 104 to
    // 111.
    if (list == CounterList::Counter64)
        throw InternalError("64-bit counters take a 64-bit entry", 0);
    if (listed(name))
        throw StringException(NameExists, name);
    auto* taken = reinterpret_cast<Entry32*>(entry(takeFree(list)));
    // Clears what an earlier, longer name left behind and supplies the closing zero.
    std::memset(taken->name, 0, sizeof(taken->name));
    std::memcpy(taken->name, name.data(), std::min(name.size(), nameLength(list)));
    taken->value = 0;
    return &taken->value;
}

std::uint64_t* InstrumentationBlock::allocate64(const std::string& name) {
    ScopedLock lock(lock_);
    if (listed(name))
        throw StringException(NameExists, name);
    auto* taken = reinterpret_cast<Entry64*>(entry(takeFree(CounterList::Counter64)));
    std::memset(taken->name, 0, sizeof(taken->name));
    std::memcpy(taken->name, name.data(),
                std::min(name.size(), nameLength(CounterList::Counter64)));
    taken->value = 0;
    return &taken->value;
}

// link points at the index that leads to the current entry, be it the list's head or an earlier
// entry's next, so removal is the same in both places. The pointer that allocation returned must
// not be used afterwards, since the entry may go to another counter.
void InstrumentationBlock::release(CounterList list, const std::string& name) {
    ScopedLock lock(lock_);
    const std::size_t length = nameLength(list);
    const std::string stored = name.substr(0, length);
    std::int32_t* link = head(list);
    for (std::uint32_t visited = 0; valid(*link) && visited < entries_; ++visited) {
        const std::int32_t index = *link;
        const char* text = reinterpret_cast<const char*>(entry(index) + 4);
        if (std::string(text, ::strnlen(text, length)) == stored) {
            *link = *nextOf(index);
            *nextOf(index) = header_->freeHead;
            header_->freeHead = index;
            return;
        }
        link = nextOf(index);
    }
}

std::unique_ptr<InstrumentationBlock> createInstrumentationBlock(const std::string& directoryName,
                                                                 const std::string& blockName,
                                                                 std::uint32_t entries) {
    return std::make_unique<InstrumentationBlock>(
        std::make_unique<InstrumentationDirectory>(directoryName), blockName, entries);
}

} // namespace vx::sys::instrumentation

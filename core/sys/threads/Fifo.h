#pragma once
// The bounded first-in-first-out ring through which the threads of the core hand work to each
// other: N elements in N+1 slots, written by one thread and read by one thread without a lock.
//
// Four automatic flags report the ring's transitions (became full, empty, not full, not empty),
// each raised only on its transition, so that the writer can wait for room and the reader for
// work. A raise stays until a wait consumes it, so a waiter tests the ring again after waking
// and no wake-up is lost. Several writers serialise among themselves; only one thread reads.
// Adding to a full ring and reading or removing from an empty one are programming errors and
// throw InternalError, leaving the ring as it was.

#include "core/sys/errors/Exceptions.h"
#include "core/sys/threads/AutoFlag.h"
#include "core/sys/threads/ISecurableObject.h"
#include "core/sys/threads/IWaitable.h"
#include "os/Handle.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vx::sys {

struct FifoInfo {
    const void* storage;
    std::uint32_t capacity;
    os::Handle becameFull;
    os::Handle becameNotEmpty;
};

// What writers hold of a ring.
template <class T> class FifoWriter : public ISecurableObject {
public:
    // Applies the entry to each of the four flags; true only when all four took it.
    bool setAccess(const SecurityIdentifier& sid, bool allow, std::uint32_t kind) override = 0;
    // Throws InternalError when the ring is full.
    virtual void Add(const T& element) = 0;
    // Raised when the reader has taken the last element.
    virtual IWaitable& getEmptyWaitable() = 0;
    // Raised when the reader has made room in a full ring.
    virtual IWaitable& getNotFullWaitable() = 0;
    virtual FifoInfo getInfo() const = 0;
    virtual bool isEmpty() const = 0;
    virtual bool isFull() const = 0;
};

template <class T, std::uint32_t N> class Fifo;

// The reader's operations, for the one thread that reads.
template <class T, std::uint32_t N> class FifoReader {
public:
    // The oldest element, left in the ring.
    const T& getFirst() const;
    T& getFirst();
    // Discards the oldest element; its slot goes back to T's default value.
    void Remove();
    // Raised when the ring has just received an element while it was empty.
    IWaitable& getNotEmptyWaitable();

private:
    Fifo<T, N>& ring() { return static_cast<Fifo<T, N>&>(*this); }
    const Fifo<T, N>& ring() const { return static_cast<const Fifo<T, N>&>(*this); }
};

// The storage. Each index is changed by one side only and published with release order, so the
// slot it covers is complete before the other side sees it move. Each side also keeps the last
// value it read of the other's index: the writer's copy can only overstate the number of
// elements and the reader's only understate it, so a copy that shows room (or an element) needs
// no fresh read; the transition tests read the other index afresh.
template <class T, std::uint32_t N> class FifoBase {
protected:
    static constexpr std::uint32_t Slots = N + 1;
    static std::uint32_t next(std::uint32_t index) { return index + 1 == Slots ? 0 : index + 1; }

    // Each side's index and copy a cache line apart from the other's and from the slots, so that
    // the two sides do not take a line from each other on every operation. Padding rather than
    // alignment: rings live inside objects with virtual bases, which do not keep extended
    // alignment.
    static constexpr std::size_t LineSize = 64;
    std::atomic<std::uint32_t> write_{0};
    std::uint32_t writersRead_ = 0;
    char writerLine_[LineSize]{};
    std::atomic<std::uint32_t> read_{0};
    std::uint32_t readersWrite_ = 0;
    char readerLine_[LineSize]{};
    T slots_[Slots]{};
    AutoFlag becameFull_{false};
    AutoFlag becameEmpty_{false};
    AutoFlag becameNotFull_{false};
    AutoFlag becameNotEmpty_{false};
};

template <class T, std::uint32_t N>
class Fifo : public FifoReader<T, N>, public FifoBase<T, N>, public FifoWriter<T> {
    static_assert(N > 0, "a ring holds at least one element");
    friend class FifoReader<T, N>;
    using Base = FifoBase<T, N>;

public:
    Fifo() = default;
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    bool setAccess(const SecurityIdentifier& sid, bool allow, std::uint32_t kind) override {
        bool all = true;
        for (AutoFlag* flag : {&this->becameFull_, &this->becameEmpty_, &this->becameNotFull_,
                               &this->becameNotEmpty_}) {
            if (!flag->setAccess(sid, allow, kind))
                all = false;
        }
        return all;
    }

    void Add(const T& element) override {
        const std::uint32_t write = this->write_.load(std::memory_order_relaxed);
        const std::uint32_t written = Base::next(write);
        if (written == this->writersRead_) {
            this->writersRead_ = this->read_.load(std::memory_order_acquire);
            if (written == this->writersRead_)
                throw InternalError("Attempt to add to an already full fifo in Fifo::Add()", 0);
        }
        this->slots_[write] = element;
        // Ordered against the reader's own store and load in Remove: at least one of the two
        // sides sees the other's move, so a reader about to wait is always woken.
        this->write_.store(written, std::memory_order_seq_cst);
        const std::uint32_t read = this->read_.load(std::memory_order_seq_cst);
        this->writersRead_ = read;
        // The reader may have moved on since: a transition it has already undone needs no flag.
        if (written == Base::next(read))
            this->becameNotEmpty_.raise();
        if (Base::next(written) == read)
            this->becameFull_.raise();
    }

    IWaitable& getEmptyWaitable() override { return this->becameEmpty_; }
    IWaitable& getNotFullWaitable() override { return this->becameNotFull_; }

    FifoInfo getInfo() const override {
        return FifoInfo{static_cast<const FifoBase<T, N>*>(this), N, this->becameFull_.getHandle(),
                        this->becameNotEmpty_.getHandle()};
    }

    bool isEmpty() const override {
        return this->write_.load(std::memory_order_acquire) ==
               this->read_.load(std::memory_order_acquire);
    }

    bool isFull() const override {
        return Base::next(this->write_.load(std::memory_order_acquire)) ==
               this->read_.load(std::memory_order_acquire);
    }

    // The number of elements, as seen at the moment of the call.
    std::uint32_t size() const {
        const std::uint32_t write = this->write_.load(std::memory_order_acquire);
        const std::uint32_t read = this->read_.load(std::memory_order_acquire);
        return write >= read ? write - read : write + Base::Slots - read;
    }

    static constexpr std::uint32_t capacity() { return N; }
};

template <class T, std::uint32_t N> const T& FifoReader<T, N>::getFirst() const {
    const Fifo<T, N>& fifo = ring();
    const std::uint32_t read = fifo.read_.load(std::memory_order_relaxed);
    if (fifo.readersWrite_ == read && fifo.write_.load(std::memory_order_acquire) == read)
        throw InternalError("Attempt to read empty fifo in Fifo::getFirst() const", 0);
    return fifo.slots_[read];
}

template <class T, std::uint32_t N> T& FifoReader<T, N>::getFirst() {
    Fifo<T, N>& fifo = ring();
    const std::uint32_t read = fifo.read_.load(std::memory_order_relaxed);
    if (fifo.readersWrite_ == read) {
        fifo.readersWrite_ = fifo.write_.load(std::memory_order_acquire);
        if (fifo.readersWrite_ == read)
            throw InternalError("Attempt to read empty fifo in Fifo::getFirst()", 0);
    }
    return fifo.slots_[read];
}

template <class T, std::uint32_t N> void FifoReader<T, N>::Remove() {
    Fifo<T, N>& fifo = ring();
    const std::uint32_t read = fifo.read_.load(std::memory_order_relaxed);
    if (fifo.readersWrite_ == read) {
        fifo.readersWrite_ = fifo.write_.load(std::memory_order_acquire);
        if (fifo.readersWrite_ == read)
            throw InternalError(
                "Attempt to remove an element from an already empty fifo in Fifo::Remove()", 0);
    }
    fifo.slots_[read] = T{};
    const std::uint32_t advanced = Fifo<T, N>::next(read);
    fifo.read_.store(advanced, std::memory_order_seq_cst);
    const std::uint32_t write = fifo.write_.load(std::memory_order_seq_cst);
    fifo.readersWrite_ = write;
    // N - 1 elements left: the ring was full.
    if (advanced == Fifo<T, N>::next(Fifo<T, N>::next(write)))
        fifo.becameNotFull_.raise();
    if (write == advanced)
        fifo.becameEmpty_.raise();
}

template <class T, std::uint32_t N> IWaitable& FifoReader<T, N>::getNotEmptyWaitable() {
    return ring().becameNotEmpty_;
}

} // namespace vx::sys

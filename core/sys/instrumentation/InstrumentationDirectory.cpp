/*
 * Keeps a compact table of block names, shared between processes when both the named lock and the
 * shared memory can be had, and private to this process otherwise. Operations on the table build a
 * Locked first and then work on layout(), whichever memory that is. The used slots are the first
 * count ones: registration appends, removal closes the gaps. Count and slots are read with bounds,
 * as other processes write them too.
 */
#include "core/sys/instrumentation/InstrumentationDirectory.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/instrumentation/InstrumentationErrors.h"
#include "core/sys/logger/Logged.h"

#include <algorithm>
#include <cstring>

namespace vx::sys::instrumentation {

namespace {
// Registration takes microseconds; a lock held this long belongs to a process that died with
// it, and waiting for it without limit would hang every process that starts after it.
constexpr std::uint32_t LockPatience = 5000000;

// Reads at most 100 characters, so a slot without a closing zero cannot lead the read into the
// next slot.
std::string slotText(const char (&slot)[DirectoryNameLength + 1]) {
    return std::string(slot, ::strnlen(slot, DirectoryNameLength));
}
} // namespace

// Holds the cross-process lock, when there is one, then the local lock; released in reverse.
class InstrumentationDirectory::Locked {
public:
    explicit Locked(InstrumentationDirectory& directory) : directory_(directory) {
        // The wait is in microseconds, 5000000 being 5 s; when it returns false the constructor
        // still goes on as the holder.
        if (directory_.crossProcessLock_ && !directory_.crossProcessLock_->wait(LockPatience)) {
            // Taken over: its holder died with it. Said, because it cost this process a pause.
            static const Logger::Logged logger("Instrumentation");
            VX_LOG_AT(logger, Logger::Warn)
                << "the lock of the directory " << directory_.name_ << " was not had in "
                << LockPatience / 1000000 << " s; taken over from a holder that died with it";
        }
        directory_.localLock_.wait(WaitForever);
    }
    // Raises the named flag after a takeover too, which lets the next process in without the same
    // pause.
    ~Locked() {
        directory_.localLock_.raise();
        if (directory_.crossProcessLock_)
            directory_.crossProcessLock_->raise();
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    InstrumentationDirectory& directory_;
};

InstrumentationDirectory::InstrumentationDirectory(const std::string& name) : name_(name) {
    try {
        crossProcessLock_ = std::make_unique<NamedAutoLoweringFlag>(name + "Lock", true);
    } catch (const Exception&) {
        crossProcessLock_.reset();
        static const Logger::Logged logger("Instrumentation");
        VX_LOG_AT(logger, Logger::Warn)
            << "the directory " << name
            << " stays private to this process, no lock: " << describeCurrentException();
    }
    if (crossProcessLock_) {
        try {
            memory_ = SharedMemory::create(name, sizeof(DirectoryLayout),
                                           SharedMemory::AccessConsoleUserReadWrite);
            layout_ = static_cast<DirectoryLayout*>(memory_->getAddress());
        } catch (const Exception&) {
            // isShared() looks at this lock, so dropping it makes the blocks private as well and
            // spares later calls a cross-process wait.
            crossProcessLock_.reset();
            static const Logger::Logged logger("Instrumentation");
            VX_LOG_AT(logger, Logger::Warn)
                << "the directory " << name
                << " stays private to this process, no memory: " << describeCurrentException();
        }
    }
    if (layout_ == nullptr) {
        private_ = std::make_unique<DirectoryLayout>();
        layout_ = private_.get();
    }
    Locked lock(*this);
    // The directory of other live processes is theirs too: only a new one is started empty.
    if (memory_ == nullptr || !memory_->openedExisting()) {
        layout().count = 0;
        layout().capacity = DirectoryCapacity;
    }
}

InstrumentationDirectory::~InstrumentationDirectory() = default;

// Call with the lock held. A count of 5000 read from the shared area becomes 20, which keeps the
// loops inside names.
std::uint32_t InstrumentationDirectory::trustedCount() {
    return std::min(layout().count, DirectoryCapacity);
}

void InstrumentationDirectory::registerName(const std::string& name) {
    if (name.size() > DirectoryNameLength)
        throw StringException(NameTooLong, name);
    Locked lock(*this);
    const std::uint32_t count = trustedCount();
    if (count >= DirectoryCapacity)
        throw MessageException(DirectoryFull);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (slotText(layout().names[i]) == name)
            throw StringException(NameExists, name);
    }
    // A name of exactly 100 characters fits: the slot has 101 bytes, and clearing it first leaves
    // the closing zero.
    char(&slot)[DirectoryNameLength + 1] = layout().names[count];
    std::memset(slot, 0, sizeof(slot));
    std::memcpy(slot, name.data(), name.size());
    layout().count = count + 1;
}

void InstrumentationDirectory::unregisterName(const std::string& name) {
    dropNames([&name](const std::string& listed) { return listed == name; });
}

// Moves the kept names down over the dropped ones in one pass: with A, B, C and B stale, C is
// copied from slot 2 to slot 1, slot 2 is cleared, count becomes 2 and 1 is returned. stale must
// not call back into this directory, because the thread would wait on a lock that it holds itself.
std::size_t
InstrumentationDirectory::dropNames(const std::function<bool(const std::string&)>& stale) {
    Locked lock(*this);
    const std::uint32_t count = trustedCount();
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (stale(slotText(layout().names[i])))
            continue;
        if (kept != i)
            std::memcpy(layout().names[kept], layout().names[i], sizeof(layout().names[i]));
        ++kept;
    }
    for (std::uint32_t i = kept; i < count; ++i)
        std::memset(layout().names[i], 0, sizeof(layout().names[i]));
    layout().count = kept;
    return count - kept;
}

// Returns copies, which stay usable after the lock is released but may be out of date by then.
std::vector<std::string> InstrumentationDirectory::names() {
    Locked lock(*this);
    std::vector<std::string> listed;
    const std::uint32_t count = trustedCount();
    for (std::uint32_t i = 0; i < count; ++i)
        listed.push_back(slotText(layout().names[i]));
    return listed;
}

} // namespace vx::sys::instrumentation

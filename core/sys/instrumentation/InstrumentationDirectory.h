#pragma once
// The shared list of the names of a machine's counter blocks, so that a monitoring tool can find
// them. Registration is serialised across processes by a named flag and within the process by a
// local one; without the cross-process lock or its memory the directory is private to the
// process and the blocks listed in it are invisible outside. Nothing is logged: the process's
// block outlives the log system.

#include "core/sys/instrumentation/InstrumentationLayout.h"
#include "core/sys/memory/SharedMemory.h"
#include "core/sys/threads/AutoFlag.h"
#include "core/sys/threads/NamedAutoLoweringFlag.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vx::sys::instrumentation {

class InstrumentationDirectory {
public:
    // Opens or creates the directory; a directory that other processes hold keeps its content.
    explicit InstrumentationDirectory(const std::string& name);
    ~InstrumentationDirectory();
    InstrumentationDirectory(const InstrumentationDirectory&) = delete;
    InstrumentationDirectory& operator=(const InstrumentationDirectory&) = delete;

    // StringException 35 for a name of more than 100 characters, MessageException 36 when the
    // directory is full, StringException 38 for a name listed already.
    void registerName(const std::string& name);
    // Removes every entry of the name; later names move down in order.
    void unregisterName(const std::string& name);
    // Removes every name for which stale answers true (asked under the directory's lock); the
    // count removed.
    std::size_t dropNames(const std::function<bool(const std::string&)>& stale);

    // Whether the directory lives in shared memory, and so may blocks listed in it.
    bool isShared() const { return crossProcessLock_ != nullptr; }
    // The names listed, in registration order.
    std::vector<std::string> names();

private:
    // The tests' view of its state.
    friend struct InstrumentationDirectoryTestAccess;

    class Locked;

    DirectoryLayout& layout() { return *layout_; }
    std::uint32_t trustedCount();

    std::string name_;
    AutoFlag localLock_{true};
    std::unique_ptr<NamedAutoLoweringFlag> crossProcessLock_;
    std::unique_ptr<SharedMemory> memory_;
    std::unique_ptr<DirectoryLayout> private_;
    DirectoryLayout* layout_ = nullptr;
};

} // namespace vx::sys::instrumentation

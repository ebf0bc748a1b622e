#pragma once
// A named block of paging-file-backed memory, mapped whole into the process, that other
// processes of the machine open by the same name.

#include <cstdint>
#include <memory>
#include <string>

namespace vx::sys {

class SharedMemory {
public:
    // Who besides the process may reach the memory.
    enum Access : int {
        AccessDefault = 0,
        // Read access for the user of the console session.
        AccessConsoleUserRead = 1,
        // Read and write access for the user of the console session.
        AccessConsoleUserReadWrite = 2,
    };

    // Creates the mapping "Global\" + name, or the plain name when the global one cannot be
    // made, or opens the one that exists, and maps all of it. Throws SystemMessageException 39
    // when neither name can be created, 40 when the view cannot be mapped, and SystemError 10
    // when the access entry cannot be added.
    static std::unique_ptr<SharedMemory> create(const std::string& name, std::uint64_t size,
                                                int access);

    SharedMemory() = default;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    virtual ~SharedMemory() = default;

    // Readable and writable by the process for the object's whole life.
    virtual void* getAddress() const = 0;
    virtual std::uint64_t getSize() const = 0;
    // True when another owner held the mapping already, so its content is live and theirs.
    virtual bool openedExisting() const = 0;
};

} // namespace vx::sys

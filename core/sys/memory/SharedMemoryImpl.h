#pragma once

#include "core/sys/memory/SharedMemory.h"
#include "os/Handle.h"

namespace vx::sys {

class SharedMemoryImpl : public SharedMemory {
public:
    SharedMemoryImpl(const std::string& name, std::uint64_t size, int access);
    ~SharedMemoryImpl() override;

    void* getAddress() const override { return address_; }
    std::uint64_t getSize() const override { return size_; }
    bool openedExisting() const override { return openedExisting_; }

private:
    // Closed after the view is unmapped, and when the constructor fails after creating it.
    os::OwnedHandle mapping_;
    std::uint64_t size_;
    void* address_ = nullptr;
    bool openedExisting_ = false;
};

} // namespace vx::sys

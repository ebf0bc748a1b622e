#pragma once
// A file held open against change from its check to its use: while the holder lives nobody can
// write, rename or delete the file, so that the program started or the library loaded is the one
// whose signature was checked.

#include "os/Handle.h"

#include <string>

namespace vx::tk::installer {

class HeldFile {
public:
    HeldFile() = default;
    // Holds the file; a failure (the file missing or open for writing) is logged and leaves the
    // holder empty.
    explicit HeldFile(const std::wstring& path);
    ~HeldFile();
    HeldFile(HeldFile&& other) noexcept;
    HeldFile& operator=(HeldFile&& other) noexcept;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool held() const { return handle_ != os::invalidHandle(); }
    const std::wstring& path() const { return path_; }

private:
    void release();

    std::wstring path_;
    os::Handle handle_ = os::invalidHandle();
};

} // namespace vx::tk::installer

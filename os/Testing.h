#pragma once
// Test hooks of the platform layer. Only tests include this header.
//
// A hook a backend cannot offer reports that through its result (false, or an empty object), so
// that the test can skip with the reason from unsupportedReason().

#include <cstddef>
#include <string>

namespace vx::os::testing {

// Why the hooks of this backend are not available, or empty when they are.
std::string unsupportedReason();

// Makes loadLibrary of that file name fail with error 126, as if the library were absent.
bool failLibraryLoad(const std::string& fileName);
// Makes findLibraryEntry of that entry fail with error 127 in every library.
bool hideLibraryEntry(const std::string& entryName);
// Removes every library fault set above.
void clearLibraryFaults();

// Why the system's error texts are not worded as English Windows words them (the wording that
// tests quote), or empty when they are. The Linux backend's table holds that wording; wine and a
// localized Windows word them their own way, and a test that quotes them skips with this reason.
std::string errorTextsDifferReason();

// A writable buffer whose last byte lies right before an inaccessible page, so that a read or
// write past its end faults at once.
class GuardedBuffer {
public:
    explicit GuardedBuffer(std::size_t size);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    // Null when the backend cannot guard memory.
    unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void* mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace vx::os::testing

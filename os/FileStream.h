#pragma once
// A file opened for reading or writing bytes by its Windows path (the file-system model of
// os/FileSystem.h on Linux): what the installer's archive readers and writers work on. Every
// failure sets lastError() to its Win32 number.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vx::os::files {

enum class StreamMode {
    Read,      // an existing file, read only
    Write,     // created, or emptied when it exists, write only
    ReadWrite, // an existing file opened, else created, read and write
    // As Write, but shared with no one (share mode 0): until it is closed, every other opening,
    // read, copy, rename or deletion of the file fails with 32.
    WriteUnshared,
    // A new file, write only (CREATE_NEW, not following a reparse point): fails with 80 when
    // anything of that name exists, a link or junction included, so that no file someone else
    // placed there is written and no write goes through a link to somewhere else.
    CreateNew,
};

// The single owner of one open file; closes it when it goes. Others may read and write the file
// while it is open (FILE_SHARE_READ | FILE_SHARE_WRITE) unless it was opened WriteUnshared. Used
// by one thread at a time.
class FileStream {
public:
    FileStream() = default;
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // CreateFileW; a stream already open is closed first.
    bool open(const std::wstring& path, StreamMode mode);
    bool isOpen() const { return handle_ != Closed; }

    // ReadFile: done is 0 at the end of the file.
    bool read(void* buffer, std::size_t size, std::size_t& done);
    // WriteFile: true only when all bytes were written.
    bool write(const void* buffer, std::size_t size);
    // SetFilePointerEx from the start (0), the current position (1) or the end (2); a position
    // before the start fails with 131.
    bool seek(std::int64_t distance, int origin, std::uint64_t& position);
    // CloseHandle; false (6) when nothing is open, or when the system reports a failed close.
    bool close();

private:
    static constexpr std::intptr_t Closed = -1;
    std::intptr_t handle_ = Closed;
};

} // namespace vx::os::files

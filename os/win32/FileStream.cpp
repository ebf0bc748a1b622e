/*
 * Wraps one Win32 file handle as a stream that is opened in a chosen mode, then read, written and
 * positioned until it is closed. The handle is kept as an integer in handle_, and the other
 * operations first test isOpen, failing with ERROR_INVALID_HANDLE on a closed stream. Reads and
 * writes loop over partial transfers, so callers may pass sizes beyond what one system call
 * accepts.
 */
#include "os/FileStream.h"

#include "os/Error.h"

#include <algorithm>

#include <windows.h>

namespace vx::os::files {

namespace {

HANDLE streamHandle(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

// Must directly follow the failed call, since any later system call may replace the code it reads.
bool streamFail() {
    setLastError(::GetLastError());
    return false;
}

} // namespace

FileStream::~FileStream() {
    if (isOpen())
        ::CloseHandle(streamHandle(handle_));
}

bool FileStream::open(const std::wstring& path, StreamMode mode) {
    // An open stream is closed before the new file is tried, so a failed open leaves it closed
    // rather than on the old file.
    if (isOpen())
        close();
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (mode == StreamMode::CreateNew) {
        access = GENERIC_WRITE;
        disposition = CREATE_NEW;
        // Without it CREATE_NEW would follow a link planted at the name and create its target.
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    } else if (mode == StreamMode::Write || mode == StreamMode::WriteUnshared) {
        access = GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
        if (mode == StreamMode::WriteUnshared)
            share = 0;
    } else if (mode == StreamMode::ReadWrite) {
        // Unlike the Write modes, which empty an existing file, OPEN_ALWAYS keeps its content and
        // creates the file only when it is missing.
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = OPEN_ALWAYS;
    }
    HANDLE handle =
        ::CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return streamFail();
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    return true;
}

bool FileStream::read(void* buffer, std::size_t size, std::size_t& done) {
    done = 0;
    if (!isOpen()) {
        setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // ReadFile may deliver less than asked, so the loop runs until the buffer is full or the file
    // ends. A short read at the end is a success with done below size.
    while (done < size) {
        // The system call counts in 32 bits, so larger sizes are split: 3 GiB goes in three chunks
        // of 1 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD count = 0;
        if (!::ReadFile(streamHandle(handle_), static_cast<char*>(buffer) + done, chunk, &count,
                        nullptr))
            return streamFail();
        if (count == 0)
            break;
        done += count;
    }
    return true;
}

bool FileStream::write(const void* buffer, std::size_t size) {
    if (!isOpen()) {
        setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD count = 0;
        if (!::WriteFile(streamHandle(handle_), static_cast<const char*>(buffer) + done, chunk,
                         &count, nullptr))
            return streamFail();
        // A successful write of no bytes would repeat forever, so it is turned into an error.
        if (count == 0) {
            setLastError(ERROR_WRITE_FAULT);
            return false;
        }
        done += count;
    }
    return true;
}

bool FileStream::seek(std::int64_t distance, int origin, std::uint64_t& position) {
    if (!isOpen()) {
        setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Origins 0, 1 and 2 count from the start, the current position and the end; others map to
    // MAXDWORD and are refused.
    const DWORD method = origin == 0   ? FILE_BEGIN
                         : origin == 1 ? FILE_CURRENT
                         : origin == 2 ? FILE_END
                                       : MAXDWORD;
    if (method == MAXDWORD) {
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    LARGE_INTEGER move{};
    move.QuadPart = distance;
    LARGE_INTEGER result{};
    if (!::SetFilePointerEx(streamHandle(handle_), move, &result, method))
        return streamFail();
    position = static_cast<std::uint64_t>(result.QuadPart);
    return true;
}

bool FileStream::close() {
    if (!isOpen()) {
        setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    HANDLE handle = streamHandle(handle_);
    // Marked closed before CloseHandle, so that even a failed close is not repeated by the
    // destructor.
    handle_ = Closed;
    if (!::CloseHandle(handle))
        return streamFail();
    return true;
}

} // namespace vx::os::files

#pragma once
// The files of a Microsoft cabinet extracted into a folder, over the platform's cabinet
// interface (os/Cabinet.h), with every file access supplied by this class. The interface's
// callbacks carry no object, so they reach the one live instance through a process-wide
// pointer: one CabFile at a time per process, used by the thread that made it.
//
// Cabinets are outside input: every name to be extracted is checked before anything is written
// (one that would leave the destination, or two that name one file, refuse the whole
// extraction), no file may be larger than MaximumFileSize or receive other than the bytes the
// cabinet declared for it, and one extraction writes at most MaximumFiles files and
// MaximumTotalSize bytes. Each file is written under a temporary name beside its own, and only
// once the whole cabinet went through do the files take their names: a failed extraction leaves
// the folder as it found it, files it would have replaced included.

#include "core/sys/logger/Logged.h"
#include "os/Cabinet.h"
#include "os/FileStream.h"

#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vx::tk::installer {

class CabFile {
public:
    class Exception : public std::runtime_error {
    public:
        explicit Exception(const std::string& message) : std::runtime_error(message) {}
        // The message followed by " [operation/type]" of the interface's error record.
        Exception(const std::string& message, const os::cabinet::ErrorRecord& errors);
    };

    static constexpr std::uint32_t MaximumFileSize = 256u << 20;
    static constexpr std::uint64_t MaximumTotalSize = std::uint64_t(512) << 20;
    static constexpr std::uint32_t MaximumFiles = 4096;

    // The cabinet's path, kept wide: the interface's narrow texts never carry it (its open
    // function is this class's own, which knows the cabinet by a name of its own).
    explicit CabFile(const std::wstring& path);
    ~CabFile();
    CabFile(const CabFile&) = delete;
    CabFile& operator=(const CabFile&) = delete;

    // The files whose names the filter holds (every file when it is empty) into the destination
    // folder, whose missing parents are not made. True when the whole cabinet went through.
    bool extract(const std::wstring& destination, const std::set<std::string>& filter);

private:
    struct OpenFile {
        std::unique_ptr<os::files::FileStream> stream;
        // What may still be written: the size the cabinet declared for an extracted file.
        std::uint64_t writable = 0;
    };

    // A file written under a temporary name, to take its target's name once all are written.
    struct Written {
        std::wstring temporary;
        std::wstring target;
        bool existed = false;
    };

    // Removes the temporary files this extraction made.
    void undo();
    // Gives every written file its name; false (logged) when one could not take it, with the
    // files it made removed again.
    bool commit();
    // A new empty file in the folder of path, of a name that is no other file's and none that
    // the cabinet writes.
    bool makeTemporaryBeside(const std::wstring& path, std::wstring& temporary);

    // The interface's open: only the cabinet, read only, by the name extract hands over.
    static os::cabinet::File open(const char* path, int flags, int mode);
    os::cabinet::File openStream(const std::wstring& path, os::files::StreamMode mode);
    static std::uint32_t read(os::cabinet::File file, void* buffer, std::uint32_t count);
    static std::uint32_t write(os::cabinet::File file, const void* buffer, std::uint32_t count);
    static int close(os::cabinet::File file);
    static std::int32_t seek(os::cabinet::File file, std::int32_t distance, int origin);
    static std::intptr_t callback(os::cabinet::Notification kind,
                                  os::cabinet::NotificationRecord& record);
    // The first pass: names and sizes of the files to extract, nothing opened for writing.
    static std::intptr_t check(os::cabinet::Notification kind,
                               os::cabinet::NotificationRecord& record);

    bool wanted(const std::string& name) const;
    OpenFile* fileOf(os::cabinet::File file);

    sys::Logger::Logged log_{"CabFile", "vx::tk::installer::CabFile"};
    std::wstring cabinetPath_;
    std::uint32_t ownerThread_;
    std::wstring destination_;
    std::set<std::string> filter_;
    bool refused_ = false;
    // The first pass's tally: names as Windows compares them, files and bytes.
    std::set<std::wstring> names_;
    std::uint64_t totalSize_ = 0;
    // The temporary files the second pass created, for undo, and what each is to become.
    std::vector<std::wstring> made_;
    std::vector<Written> written_;
    os::cabinet::ErrorRecord errors_;
    os::cabinet::Context context_ = nullptr;
    // Handles are the index into this list plus one, so that no handle is 0 (which skips a
    // file); streams stay until the object goes, so handles are never reused.
    std::vector<OpenFile> openFiles_;
};

} // namespace vx::tk::installer

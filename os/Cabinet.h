#pragma once
// Extraction of Microsoft cabinet files in the shape of the system's cabinet interface (FDI of
// cabinet.dll on Windows; libmspack here): the caller supplies every file access as plain
// functions, and a notification function decides where each file of the cabinet goes. Like FDI,
// the file functions carry no context of their own, so one context at a time is supported per
// process; a context is used by the thread that made it.

#include <cstdint>
#include <string>

namespace vx::os::cabinet {

// FDI's open flags (the C runtime's _O_ values).
inline constexpr int OpenReadOnly = 0x0000;
inline constexpr int OpenWriteOnly = 0x0001;
inline constexpr int OpenReadWrite = 0x0002;
inline constexpr int OpenCreate = 0x0100;
inline constexpr int OpenTruncate = 0x0200;
inline constexpr int OpenBinary = 0x8000;

// A file of the caller; -1 is no file.
using File = std::intptr_t;

struct FileFunctions {
    File (*open)(const char* path, int flags, int mode);
    // The count moved, or 0xFFFFFFFF on failure.
    std::uint32_t (*read)(File file, void* buffer, std::uint32_t count);
    std::uint32_t (*write)(File file, const void* buffer, std::uint32_t count);
    // 0 on success, -1 on failure.
    int (*close)(File file);
    // Origin 0 start, 1 current, 2 end; the new position, or -1.
    std::int32_t (*seek)(File file, std::int32_t distance, int origin);
};

// FDI's notification kinds.
enum class Notification {
    CabinetInfo = 0,
    PartialFile = 1,
    CopyFile = 2,
    CloseFileInfo = 3,
    NextCabinet = 4,
    Enumerate = 5,
};

struct NotificationRecord {
    // CopyFile and CloseFileInfo: the file's name as stored in the cabinet.
    const char* name = nullptr;
    // CopyFile: the file's uncompressed size.
    std::uint32_t size = 0;
    // CloseFileInfo: the file that CopyFile returned.
    File file = -1;
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    std::uint16_t attributes = 0;
    void* user = nullptr;
};

// CopyFile: the file to write the contents into, 0 to skip the file, -1 to abort. CloseFileInfo:
// 1 when the file was closed (anything else aborts). Others: 0 goes on, -1 aborts.
using NotifyFunction = std::intptr_t (*)(Notification kind, NotificationRecord& record);

// FDI's error record: the failed operation (FDIERROR_...: 1 cabinet not found, 2 not a cabinet,
// 4 corrupt cabinet, 5 out of memory, 7 decompression failure, 8 target file, 11 user abort),
// the C runtime error behind it, and whether there was an error.
struct ErrorRecord {
    int operation = 0;
    int type = 0;
    bool error = false;
};

struct ContextObject;
using Context = ContextObject*;

// FDICreate: null when the context cannot be made (the record says why; also when another
// context lives).
Context create(const FileFunctions& functions, ErrorRecord& errors);

// FDICopy of the cabinet named name in the folder path (the folder text ends in its separator,
// or is empty for the current folder); true when every notification went through.
bool copy(Context context, const std::string& name, const std::string& path, NotifyFunction notify,
          void* user);

// FDIDestroy.
bool destroy(Context context);

} // namespace vx::os::cabinet

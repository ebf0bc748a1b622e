/*
 * Unpacks a 7z archive into a folder with the LZMA SDK's decoder. extractArchive opens the file
 * and gives the decoder its functions for reading, seeking and memory. sevenZipExtract lets
 * sevenZipPlan check every name, link and size before anything is written, then makes the folders
 * and decodes and writes one entry after another. SevenZipMade collects what was newly created
 * along the way, and a failure during decoding or writing takes that away again.
 */
#include "setup/app/files/ArchiveExtraction.h"

#include "core/sys/logger/Logged.h"
#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/FileStream.h"
#include "os/FileSystem.h"
#include "setup/app/files/ArchiveEntryPath.h"

#include <7z.h>
#include <7zCrc.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

namespace vx::tk::installer {

namespace {

const sys::Logger::Logged& extractionLog() {
    static const sys::Logger::Logged logger("extractArchive", "vx::tk::installer::extractArchive");
    return logger;
}

// Logs the failure and keeps the first one as the caller's cause.
template <typename... Parts> void sevenZipFail(std::string* cause, const Parts&... parts) {
    // The text is built once, so that the log and the cause say the same. The cause may be null
    // when the caller does not want it.
    std::ostringstream text;
    (text << ... << parts);
    VX_LOG_AT(extractionLog(), sys::Logger::Error) << text.str();
    if (cause != nullptr && cause->empty())
        *cause = text.str();
}

// The decoder's input: the archive file through the platform layer, so that Windows paths reach
// the same file on every backend.
struct SevenZipInput {
    ISeekInStream stream;
    os::files::FileStream file;
};

// The decoder asks for *size bytes and learns from the same variable how many came. The count is
// stored on failure too, so it does not keep claiming the bytes asked for.
SRes sevenZipRead(void* object, void* buffer, size_t* size) {
    auto* input = static_cast<SevenZipInput*>(object);
    std::size_t done = 0;
    const bool read = input->file.read(buffer, *size, done);
    *size = done;
    return read ? SZ_OK : SZ_ERROR_READ;
}

// The position is an offset on the way in and the place reached from the start of the file on the
// way out. The origin passes as a plain number, so FileStream has to number start, current and end
// as the decoder does: 0, 1, 2.
SRes sevenZipSeek(void* object, Int64* position, ESzSeek origin) {
    auto* input = static_cast<SevenZipInput*>(object);
    std::uint64_t reached = 0;
    if (!input->file.seek(*position, static_cast<int>(origin), reached))
        return SZ_ERROR_READ;
    *position = static_cast<Int64>(reached);
    return SZ_OK;
}

// Plain heap allocation, refusing anything above the block limit: the sizes come from the
// archive's header.
struct SevenZipAllocator {
    // Must stay the first member: the decoder hands its address to sevenZipAlloc, which casts it
    // back to the whole structure to find the limit.
    ISzAlloc functions;
    std::uint64_t limit;
};

void* sevenZipAlloc(void* object, size_t size) {
    const auto* allocator = static_cast<const SevenZipAllocator*>(object);
    // Null makes the decoder stop with its memory error. The limit holds for each request, not for
    // their sum.
    if (size == 0 || size > allocator->limit)
        return nullptr;
    return std::malloc(size);
}

void sevenZipFree(void*, void* address) {
    std::free(address);
}

// The entry's UTF-16 name as wide text; false for a name with an unpaired surrogate.
bool sevenZipName(const CSzArEx& database, std::size_t index, std::wstring& name) {
    // Without a buffer the call only returns the length in UTF-16 units, which sizes the buffer
    // for the second call.
    const std::size_t length = SzArEx_GetFileNameUtf16(&database, index, nullptr);
    std::vector<UInt16> units(length);
    if (length != 0)
        SzArEx_GetFileNameUtf16(&database, index, units.data());
    name.clear();
    // The stored length counts the terminating zero.
    const std::size_t count = length == 0 ? 0 : length - 1;
    for (std::size_t at = 0; at < count; ++at) {
        const char32_t unit = units[at];
        // Pairs are taken whole further down, so a low surrogate met here has no high one before
        // it.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return false;
        if (unit < 0xD800 || unit > 0xDBFF) {
            name += static_cast<wchar_t>(unit);
            continue;
        }
        if (at + 1 >= count || units[at + 1] < 0xDC00 || units[at + 1] > 0xDFFF)
            return false;
        if constexpr (sizeof(wchar_t) == 2) {
            name += static_cast<wchar_t>(unit);
            name += static_cast<wchar_t>(units[at + 1]);
        } else {
            // Where wchar_t has 32 bits the pair becomes one character: D83D DE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600.
            name += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) +
                                         (char32_t(units[at + 1]) - 0xDC00));
        }
        ++at;
    }
    return true;
}

// What one extraction made, newest last, so that a failed one can take it all away again.
struct SevenZipMade {
    std::vector<std::wstring> files;
    std::vector<std::wstring> folders;

    // Files go first because a folder must be empty to be removed. Folders were recorded parent
    // first, so the reverse order reaches the inner ones before the outer. A removal that fails is
    // logged and the rest still goes on.
    void undo() const {
        for (auto file = files.rbegin(); file != files.rend(); ++file)
            if (!os::files::deleteFile(*file))
                VX_LOG_AT(extractionLog(), sys::Logger::Error)
                    << "cannot remove " << sys::wideText(*file) << ": err=" << os::lastError();
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
            if (!os::files::removeFolder(*folder))
                VX_LOG_AT(extractionLog(), sys::Logger::Error)
                    << "cannot remove " << sys::wideText(*folder) << ": err=" << os::lastError();
    }
};

// Creates the folder with every missing parent; failures show up when a file is written there.
void sevenZipMakeFolders(const std::wstring& folder, SevenZipMade& made) {
    // An existing folder ends the climb. If only D:\x exists, D:\x\a\b first makes D:\x\a and then
    // itself, and both are recorded in that order.
    if (folder.empty() || os::files::exists(folder))
        return;
    const std::size_t cut = folder.find_last_of(L"\\/");
    if (cut != std::wstring::npos && cut != 0)
        sevenZipMakeFolders(folder.substr(0, cut), made);
    // Only folders made here are recorded, so undo leaves those that were there before.
    if (os::files::createFolder(folder))
        made.folders.push_back(folder);
}

void sevenZipMakeParent(const std::wstring& file, SevenZipMade& made) {
    const std::size_t cut = file.find_last_of(L"\\/");
    if (cut != std::wstring::npos && cut != 0)
        sevenZipMakeFolders(file.substr(0, cut), made);
}

// Every entry's target path, and sizes that agree with the decoded blocks that hold them; the
// decoder itself trusts the header's sizes.
ArchiveResult sevenZipPlan(CSzArEx& database, const std::wstring& destination,
                           const ArchiveLimits& limits, std::vector<std::wstring>& paths,
                           std::string* cause) {
    const CSzAr& archive = database.db;
    std::vector<std::uint64_t> used(archive.NumFolders, 0);
    for (UInt32 folder = 0; folder < archive.NumFolders; ++folder) {
        // The decoder unpacks a whole block into memory at once, even for one small file in it, so
        // the block's size decides the memory needed.
        if (SzFolder_GetUnpackSize(&archive.Folders[folder]) > limits.maximumBlockSize) {
            sevenZipFail(cause, "block ", folder, " is larger than ", limits.maximumBlockSize,
                         " bytes");
            return ArchiveResult::OutOfMemory;
        }
    }
    if (archive.NumFiles > limits.maximumEntries) {
        sevenZipFail(cause, archive.NumFiles, " entries are more than ", limits.maximumEntries);
        return ArchiveResult::ArchiveError;
    }
    // Folders get their place too, so that an entry's number finds its path in sevenZipExtract.
    paths.resize(archive.NumFiles);
    std::set<std::wstring> names;
    std::set<std::wstring> folders;
    std::uint64_t total = 0;
    for (UInt32 index = 0; index < archive.NumFiles; ++index) {
        std::wstring name;
        if (!sevenZipName(database, index, name) ||
            !archiveEntryPath(destination, name, paths[index])) {
            sevenZipFail(cause, "entry ", index, " has a name outside the destination: \"",
                         sys::wideText(name), "\"; nothing is extracted");
            return ArchiveResult::ArchiveError;
        }
        if (!archiveTargetIsPlain(destination, paths[index])) {
            sevenZipFail(cause, "entry ", index, " would be written through a link: \"",
                         sys::wideText(paths[index]), "\"; nothing is extracted");
            return ArchiveResult::ArchiveError;
        }
        const CSzFileItem& file = archive.Files[index];
        // A folder entry may repeat a folder; a file may share its name with nothing else.
        const bool added = names.insert(archivePathKey(paths[index])).second;
        // The folders "a" and "A" may both appear. A file "A" after the folder "a" is refused, and
        // so is a folder "A" after the file "a", because folders does not hold that key.
        if (!added && !(file.IsDir && folders.count(archivePathKey(paths[index])) != 0)) {
            sevenZipFail(cause, "entry ", index, " names a file another entry names: \"",
                         sys::wideText(name), "\"; nothing is extracted");
            return ArchiveResult::ArchiveError;
        }
        if (file.IsDir)
            folders.insert(archivePathKey(paths[index]));
        // An empty file has no data and lies in no block, so it must leave before the block is
        // looked up.
        if (file.IsDir || !file.HasStream)
            continue;
        total += file.Size;
        if (total > limits.maximumTotalSize) {
            sevenZipFail(cause, "the entries hold more than ", limits.maximumTotalSize, " bytes");
            return ArchiveResult::ArchiveError;
        }
        const UInt32 folder = database.FileIndexToFolderIndexMap[index];
        // Must come before the number is used as an index into used and archive.Folders.
        if (folder >= archive.NumFolders) {
            sevenZipFail(cause, "entry ", index, " lies in no block");
            return ArchiveResult::ArchiveError;
        }
        used[folder] += file.Size;
        // The file's own size is tested as well because the sums can wrap round: 10 bytes used
        // plus a claimed 2^64 - 5 gives 5, which would fit any block of that size.
        if (file.Size > limits.maximumBlockSize ||
            used[folder] > SzFolder_GetUnpackSize(&archive.Folders[folder])) {
            sevenZipFail(cause, "entry ", index, " claims more bytes than its block holds");
            return ArchiveResult::ArchiveError;
        }
    }
    return ArchiveResult::Success;
}

bool sevenZipWrite(const std::wstring& path, const Byte* data, std::size_t size, SevenZipMade& made,
                   std::string* cause) {
    // An archive need not list the folders its files lie in, so the missing ones are made here.
    sevenZipMakeParent(path, made);
    // Asked before the file is opened, because opening for writing creates it.
    const bool existed = os::files::exists(path);
    os::files::FileStream output;
    if (!output.open(path, os::files::StreamMode::Write)) {
        sevenZipFail(cause, "cannot create ", sys::wideText(path), ": err=", os::lastError());
        return false;
    }
    // Recorded before the first byte is written, so that undo also removes a file left half
    // written. A file that was there before is overwritten and stays out of the list.
    if (!existed)
        made.files.push_back(path);
    if (!output.write(data, size) || !output.close()) {
        sevenZipFail(cause, "cannot write ", sys::wideText(path), ": err=", os::lastError());
        return false;
    }
    return true;
}

ArchiveResult sevenZipExtract(CSzArEx& database, ILookInStream& input,
                              const std::wstring& destination, const ArchiveLimits& limits,
                              SevenZipAllocator& allocator, std::string* cause) {
    std::vector<std::wstring> paths;
    const ArchiveResult planned = sevenZipPlan(database, destination, limits, paths, cause);
    // The plan writes nothing, so there is nothing to undo yet.
    if (planned != ArchiveResult::Success)
        return planned;
    const CSzAr& archive = database.db;
    SevenZipMade made;
    // Folders come first and from their own entries, so that empty ones are made too.
    for (UInt32 index = 0; index < archive.NumFiles; ++index)
        if (archive.Files[index].IsDir)
            sevenZipMakeFolders(paths[index], made);

    // These three carry the unpacked block from one call to the next. SzArEx_Extract decodes again
    // only when an entry lies in another block, so files sharing a block cost one decoding. The
    // start value stands for no block yet.
    UInt32 blockIndex = 0xFFFFFFFF;
    Byte* buffer = nullptr;
    size_t bufferSize = 0;
    ArchiveResult result = ArchiveResult::Success;
    for (UInt32 index = 0; index < archive.NumFiles && result == ArchiveResult::Success; ++index) {
        if (archive.Files[index].IsDir)
            continue;
        size_t offset = 0;
        size_t size = 0;
        const SRes decoded =
            SzArEx_Extract(&database, &input, index, &blockIndex, &buffer, &bufferSize, &offset,
                           &size, &allocator.functions, &allocator.functions);
        if (decoded != SZ_OK) {
            sevenZipFail(cause, "entry ", index, " cannot be decoded: ", decoded);
            result = archiveResultOfDecoder(decoded);
        } else if (!sevenZipWrite(paths[index], size == 0 ? nullptr : buffer + offset, size, made,
                                  cause)) {
            result = ArchiveResult::CannotWriteOutput;
        }
    }
    // The decoder leaves the last block's buffer to its caller, also after a failure, and it must
    // go back through the allocator it came from.
    IAlloc_Free(&allocator.functions, buffer);
    if (result != ArchiveResult::Success)
        made.undo();
    return result;
}

} // namespace

ArchiveResult extractArchive(const std::wstring& archive, const std::wstring& destination,
                             const ArchiveLimits& limits, std::string* cause) {
    SevenZipInput input{};
    if (!input.file.open(archive, os::files::StreamMode::Read)) {
        sevenZipFail(cause, "cannot open ", sys::wideText(archive), ": err=", os::lastError());
        return ArchiveResult::CannotOpenArchive;
    }
    input.stream.Read = sevenZipRead;
    input.stream.Seek = sevenZipSeek;
    // The look-ahead reader keeps a pointer to the stream, whose functions receive the stream's
    // address: the stream is the first member of the input.
    CLookToRead look{};
    LookToRead_CreateVTable(&look, False);
    look.realStream = &input.stream;
    LookToRead_Init(&look);

    SevenZipAllocator allocator{{sevenZipAlloc, sevenZipFree}, limits.maximumBlockSize};
    // The table is shared by the whole process and the decoder needs it to check the header, so it
    // is filled before SzArEx_Open. The flag keeps extractions on several threads from filling it
    // at the same time.
    static std::once_flag crcTable;
    std::call_once(crcTable, [] { CrcGenerateTable(); });

    CSzArEx database;
    // Sets the database to empty, so that SzArEx_Free below can run even when opening fails early.
    SzArEx_Init(&database);
    ArchiveResult result = ArchiveResult::Success;
    const SRes opened = SzArEx_Open(&database, &look.s, &allocator.functions, &allocator.functions);
    if (opened != SZ_OK) {
        sevenZipFail(cause, sys::wideText(archive), " cannot be read as a 7z archive: ", opened);
        result = archiveResultOfDecoder(opened);
    } else {
        // Runs while input, look and allocator are still alive: the decoder keeps reading the
        // archive through them for each block.
        result = sevenZipExtract(database, look.s, destination, limits, allocator, cause);
    }
    SzArEx_Free(&database, &allocator.functions);
    return result;
}

} // namespace vx::tk::installer

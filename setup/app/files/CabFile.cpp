/*
 * Unpacks a cabinet in two passes of os::cabinet::copy over one context. The first, with check as
 * its callback, only judges names and sizes and sets refused_; the second, with callback, writes
 * each wanted file to a temporary beside its target, after which commit moves them into place or
 * undo deletes them. The static callbacks find the object through cabLive, which is set before the
 * context is made and cleared after it is gone. The first pass leaves its targets in names_, so
 * that no temporary of the second takes one of them.
 */
#include "setup/app/files/CabFile.h"

#include "core/sys/assert/Assert.h"
#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/FileSystem.h"
#include "os/Thread.h"
#include "setup/app/files/ArchiveEntryPath.h"

namespace vx::tk::installer {

namespace {

CabFile* cabLive = nullptr;

constexpr std::uint32_t CabFailed = 0xFFFFFFFF;
// What the interface is told the cabinet is called; the open function maps it to the real path.
constexpr const char* CabinetName = "cabinet.cab";

} // namespace

CabFile::Exception::Exception(const std::string& message, const os::cabinet::ErrorRecord& errors)
    : std::runtime_error(message + " [" + std::to_string(errors.operation) + "/" +
                         std::to_string(errors.type) + "]") {}

CabFile::CabFile(const std::wstring& path)
    : cabinetPath_(path), ownerThread_(os::currentThreadId()) {
    if (cabLive != nullptr)
        throw Exception("There may be only one instance of CabFile at a time");
    const os::cabinet::FileFunctions functions{open, read, write, close, seek};
    // The callbacks may already run inside the creation.
    cabLive = this;
    context_ = os::cabinet::create(functions, errors_);
    if (context_ == nullptr) {
        // The destructor does not run for an object whose constructor throws, so without this
        // reset every later CabFile would be refused.
        cabLive = nullptr;
        throw Exception("Failed to create FDI context", errors_);
    }
}

CabFile::~CabFile() {
    // The context goes first, while a callback can still find the object and its streams; with
    // cabLive cleared earlier, a close made from here would work on a null pointer.
    if (!os::cabinet::destroy(context_))
        VX_ASSERT_FAILED("FDIDestroy succeeds");
    openFiles_.clear();
    cabLive = nullptr;
}

bool CabFile::extract(const std::wstring& destination, const std::set<std::string>& filter) {
    if (os::currentThreadId() != ownerThread_) {
        VX_ASSERT_FAILED("CabFile is used by the thread that made it");
        throw Exception("Every object must only be accessed by one and the same thread.");
    }
    destination_ = destination;
    if (destination_.empty() || (destination_.back() != L'\\' && destination_.back() != L'/'))
        destination_ += L'\\';
    filter_ = filter;
    // What an earlier call left is dropped here, so one object can extract more than once.
    // openFiles_ is left alone, since new handles count on from its size.
    refused_ = false;
    names_.clear();
    totalSize_ = 0;
    made_.clear();
    written_.clear();
    // refused_ is tested apart from the result because check returns 0 even for a file it refuses,
    // so the pass itself can succeed. Nothing has been written yet, so there is nothing to undo.
    if (!os::cabinet::copy(context_, CabinetName, "", check, nullptr) || refused_) {
        VX_LOG_AT(log_, sys::Logger::Error)
            << "cabinet " << sys::wideText(cabinetPath_) << " is not extracted ["
            << errors_.operation << "/" << errors_.type << "]"
            << (refused_ ? ": it names files outside the destination, twice or too large" : "");
        return false;
    }
    const bool copied = os::cabinet::copy(context_, CabinetName, "", callback, nullptr);
    if (!copied) {
        VX_LOG_AT(log_, sys::Logger::Error)
            << "extracting " << sys::wideText(cabinetPath_) << " failed [" << errors_.operation
            << "/" << errors_.type << "]";
        undo();
        return false;
    }
    return commit();
}

void CabFile::undo() {
    // Streams of files the extraction left open are closed first, so that the files can go.
    for (OpenFile& file : openFiles_)
        if (file.stream->isOpen())
            file.stream->close();
    for (auto path = made_.rbegin(); path != made_.rend(); ++path)
        if (!os::files::deleteFile(*path))
            VX_LOG_AT(log_, sys::Logger::Error)
                << "cannot remove " << sys::wideText(*path) << ": err=" << os::lastError();
    made_.clear();
    written_.clear();
}

bool CabFile::commit() {
    // done counts the files already moved and so is also the index of the first that failed. With
    // nothing written, as when the filter matches no file, it equals the size at 0 and the result
    // is true.
    std::size_t done = 0;
    for (; done < written_.size(); ++done) {
        const Written& file = written_[done];
        if (!os::files::replaceFile(file.temporary, file.target)) {
            VX_LOG_AT(log_, sys::Logger::Error) << "cannot put " << sys::wideText(file.target)
                                                << " in place: err=" << os::lastError();
            break;
        }
    }
    if (done == written_.size()) {
        made_.clear();
        written_.clear();
        return true;
    }
    // The files that took their names already cannot have their predecessors back; the new
    // ones go, with every temporary still there.
    for (std::size_t index = 0; index < done; ++index)
        if (!written_[index].existed && !os::files::deleteFile(written_[index].target))
            VX_LOG_AT(log_, sys::Logger::Error)
                << "cannot remove " << sys::wideText(written_[index].target)
                << ": err=" << os::lastError();
    // Only the temporaries not yet moved are left for undo. With three files of which the second
    // fails, done is 1: the first target is deleted if it was new, and made_ is rebuilt with the
    // temporaries of the second and third.
    made_.clear();
    for (std::size_t index = done; index < written_.size(); ++index)
        made_.push_back(written_[index].temporary);
    undo();
    return false;
}

// Needs names_ as the first pass filled it. A temporary it returns is already in made_, so undo
// removes it even when opening it fails.
bool CabFile::makeTemporaryBeside(const std::wstring& path, std::wstring& temporary) {
    const std::wstring folder = path.substr(0, path.find_last_of(L"\\/"));
    // A free name the cabinet itself writes is passed over, held until a good one is found so
    // that it is not offered again.
    std::vector<std::wstring> passed;
    bool found = false;
    constexpr std::size_t MostPassedOver = 16;
    while (!found && passed.size() < MostPassedOver) {
        if (!os::files::makeTempFileName(folder, L"VXC", temporary)) {
            VX_LOG_AT(log_, sys::Logger::Error)
                << "no temporary file in " << sys::wideText(folder) << ": err=" << os::lastError();
            break;
        }
        // Were a temporary to bear the name of a target, commit could put another file over it
        // before it was moved itself. The key is the one check stored.
        if (names_.count(archivePathKey(temporary)) != 0)
            passed.push_back(temporary);
        else
            found = true;
    }
    // Runs on success and failure alike: the names passed over are real files that are not in
    // made_, so undo would not remove them.
    for (const std::wstring& name : passed)
        if (!os::files::deleteFile(name))
            VX_LOG_AT(log_, sys::Logger::Error)
                << "cannot remove " << sys::wideText(name) << ": err=" << os::lastError();
    if (found)
        made_.push_back(temporary);
    else if (passed.size() == MostPassedOver)
        VX_LOG_AT(log_, sys::Logger::Error)
            << "every temporary name offered in " << sys::wideText(folder)
            << " is one the cabinet writes";
    return found;
}

bool CabFile::wanted(const std::string& name) const {
    return filter_.empty() || filter_.count(name) != 0;
}

// Turns a handle back into its entry: handle 1 is index 0, and with two streams 3 gives null, as
// do 0 and -1. The pointer is good only until the next openStream, whose push_back may move the
// entries.
CabFile::OpenFile* CabFile::fileOf(os::cabinet::File file) {
    if (file < 1 || static_cast<std::size_t>(file) > openFiles_.size())
        return nullptr;
    return &openFiles_[static_cast<std::size_t>(file) - 1];
}

os::cabinet::File CabFile::open(const char* path, int flags, int) {
    CabFile* self = cabLive;
    // Only the cabinet is opened through the interface; what it names besides (a next cabinet
    // of a set) is not ours to open.
    if (std::string(path) != CabinetName ||
        (flags & (os::cabinet::OpenWriteOnly | os::cabinet::OpenReadWrite)) != 0) {
        VX_LOG_AT(self->log_, sys::Logger::Error)
            << "the cabinet interface asks for " << path << " (flags " << flags << ")";
        return -1;
    }
    return self->openStream(self->cabinetPath_, os::files::StreamMode::Read);
}

os::cabinet::File CabFile::openStream(const std::wstring& path, os::files::StreamMode mode) {
    VX_LOG_AT(log_, sys::Logger::Info)
        << "vx::tk::installer::CabFile::open " << sys::wideText(path);
    auto stream = std::make_unique<os::files::FileStream>();
    if (!stream->open(path, mode)) {
        VX_LOG_AT(log_, sys::Logger::Error)
            << "cannot open " << sys::wideText(path) << ": err=" << os::lastError();
        return -1;
    }
    // writable starts at 0, so the stream of the cabinet itself accepts no bytes; callback raises
    // it for a file to extract. The size after the push is the index plus one, so the first handle
    // is 1.
    openFiles_.push_back(OpenFile{std::move(stream), 0});
    return static_cast<os::cabinet::File>(openFiles_.size());
}

std::uint32_t CabFile::read(os::cabinet::File file, void* buffer, std::uint32_t count) {
    OpenFile* open = cabLive->fileOf(file);
    std::size_t done = 0;
    // At the end of the file the count read is short, as the interface's readers expect.
    if (open == nullptr || !open->stream->read(buffer, count, done))
        return CabFailed;
    return static_cast<std::uint32_t>(done);
}

std::uint32_t CabFile::write(os::cabinet::File file, const void* buffer, std::uint32_t count) {
    OpenFile* open = cabLive->fileOf(file);
    if (open == nullptr)
        return CabFailed;
    // The declared size is a budget that each write uses up: a file of 10 bytes takes 6 and then
    // 4, and one byte more is refused before it reaches the stream.
    if (count > open->writable) {
        VX_LOG_AT(cabLive->log_, sys::Logger::Error)
            << "the cabinet gives a file more bytes than it declared";
        return CabFailed;
    }
    if (!open->stream->write(buffer, count))
        return CabFailed;
    open->writable -= count;
    return count;
}

int CabFile::close(os::cabinet::File file) {
    OpenFile* open = cabLive->fileOf(file);
    if (open == nullptr || !open->stream->close())
        return -1;
    return 0;
}

std::int32_t CabFile::seek(os::cabinet::File file, std::int32_t distance, int origin) {
    if (origin < 0 || origin > 2)
        VX_ASSERT_FAILED("seek origin is 0, 1 or 2");
    OpenFile* open = cabLive->fileOf(file);
    std::uint64_t position = 0;
    // The result is a signed 32-bit number with -1 for failure, so a position above 2147483647
    // cannot be reported and counts as failed.
    if (open == nullptr || !open->stream->seek(distance, origin, position) || position > 0x7FFFFFFF)
        return -1;
    return static_cast<std::int32_t>(position);
}

// Returns 0 for every notification, which for a file to copy means skipping it, so this pass
// writes nothing. Going on after a refusal also gets later bad names logged.
std::intptr_t CabFile::check(os::cabinet::Notification kind,
                             os::cabinet::NotificationRecord& record) {
    CabFile* self = cabLive;
    if (kind != os::cabinet::Notification::CopyFile || !self->wanted(record.name))
        return 0;
    std::wstring path;
    // The order counts: a file refused for its path or size never enters names_, and the byte
    // total grows only while the number of files is within bounds. Two files of 256 MiB reach the
    // total exactly and pass; a third of one byte refuses the cabinet, as does a 4097th file.
    if (!archiveEntryPath(self->destination_, sys::toWide(record.name), path)) {
        VX_LOG_AT(self->log_, sys::Logger::Error)
            << "the cabinet names a file outside the destination: \"" << record.name << "\"";
        self->refused_ = true;
    } else if (record.size > MaximumFileSize) {
        VX_LOG_AT(self->log_, sys::Logger::Error)
            << record.name << " is larger than " << MaximumFileSize << " bytes";
        self->refused_ = true;
    } else if (!archiveTargetIsPlain(self->destination_, path)) {
        VX_LOG_AT(self->log_, sys::Logger::Error)
            << record.name << " would be written through a link in "
            << sys::wideText(self->destination_);
        self->refused_ = true;
    } else if (!self->names_.insert(archivePathKey(path)).second) {
        VX_LOG_AT(self->log_, sys::Logger::Error)
            << "the cabinet names one file twice: \"" << record.name << "\"";
        self->refused_ = true;
    } else if (self->names_.size() > MaximumFiles ||
               (self->totalSize_ += record.size) > MaximumTotalSize) {
        VX_LOG_AT(self->log_, sys::Logger::Error) << "the cabinet holds more than " << MaximumFiles
                                                  << " files or " << MaximumTotalSize << " bytes";
        self->refused_ = true;
    }
    return 0;
}

// The returned value steers the interface: for a file to copy, 0 skips it, -1 ends the extraction
// and another value is the handle to write to; for a file to close, 1 goes on.
std::intptr_t CabFile::callback(os::cabinet::Notification kind,
                                os::cabinet::NotificationRecord& record) {
    CabFile* self = cabLive;
    const sys::Logger::Logged log("CabFile", "vx::tk::installer::CabFile::callback");
    if (kind == os::cabinet::Notification::CopyFile) {
        VX_LOG_AT(log, sys::Logger::Info) << "fdintCOPY_FILE " << record.name;
        if (!self->wanted(record.name)) {
            VX_LOG_AT(log, sys::Logger::Info) << "skipping " << record.name;
            return 0;
        }
        std::wstring path;
        // Checked in the first pass; a cabinet that changed since then is refused here.
        if (!archiveEntryPath(self->destination_, sys::toWide(record.name), path) ||
            record.size > MaximumFileSize)
            return -1;
        // Written beside its place, so that a file it replaces stays whole until all went through.
        std::wstring temporary;
        if (!self->makeTemporaryBeside(path, temporary))
            return -1;
        const os::cabinet::File file = self->openStream(temporary, os::files::StreamMode::Write);
        // A failed open gives -1, for which fileOf returns null; the file then stays out of
        // written_, and the -1 returned ends the pass. Whether the target existed is noted now,
        // because once commit has put the new file there it can no longer be told.
        if (OpenFile* opened = self->fileOf(file)) {
            opened->writable = record.size;
            self->written_.push_back(Written{temporary, path, os::files::exists(path)});
        }
        return file;
    }
    if (kind == os::cabinet::Notification::CloseFileInfo) {
        VX_LOG_AT(log, sys::Logger::Info) << "fdintCLOSE_FILE_INFO " << record.file;
        const OpenFile* const closing = self->fileOf(record.file);
        // A file short of its declared size is as damaged as one given too much.
        if (closing != nullptr && closing->writable != 0) {
            VX_LOG_AT(log, sys::Logger::Error) << record.name << " received " << closing->writable
                                               << " bytes less than the cabinet declared";
            close(record.file);
            return -1;
        }
        // A file whose last bytes may not have reached the disk ends the extraction.
        if (close(record.file) != 0) {
            VX_LOG_AT(log, sys::Logger::Error)
                << "closing " << record.name << " failed: err=" << os::lastError();
            return -1;
        }
        return 1;
    }
    return 0;
}

} // namespace vx::tk::installer

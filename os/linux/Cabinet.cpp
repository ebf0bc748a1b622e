/*
 * Extracts cabinets with libmspack behind an interface of callbacks like FDI's. create() sets up
 * the single live context, copy() walks the entries of a cabinet and lets the notify function
 * skip, accept or abort each, and destroy() frees the context. Most of libmspack's file callbacks
 * receive no context, so they find the caller's file functions through the live one. Failures are
 * reported in the error record passed to create().
 */
#include "os/Cabinet.h"

#include <mspack.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vx::os::cabinet {

// libmspack reaches files through a table of functions like FDI's; its file objects are ours,
// wrapping the caller's files. The one output file of an extraction is the caller's file for
// the entry, handed over by copy() just before libmspack opens it for writing.
struct ContextObject {
    // Must stay the first member: cabinetOf() turns libmspack's pointer to it back into the whole
    // context.
    mspack_system system;
    FileFunctions functions;
    // Points at the caller's record, which must outlive the context.
    ErrorRecord* errors;
    mscab_decompressor* decompressor;
    // -1 means that no file is waiting to be handed over.
    File pendingOutput;
};

namespace {

// Guards creation and destruction only. copy() and the callbacks read the live context without it,
// so a context must not be destroyed while a copy runs.
std::mutex cabinetLock;
ContextObject* cabinetLive = nullptr;

struct CabinetFile {
    File file;
    // The output file belongs to the caller, who closes it on CloseFileInfo.
    bool owned;
};

ContextObject* cabinetOf(mspack_system* system) {
    return reinterpret_cast<ContextObject*>(system);
}

mspack_file* cabinetOpen(mspack_system* system, const char* name, int mode) {
    ContextObject* context = cabinetOf(system);
    File file = -1;
    bool owned = true;
    if (mode == MSPACK_SYS_OPEN_WRITE && context->pendingOutput != -1) {
        file = context->pendingOutput;
        // Clearing it hands the file over just once, and shows copy() that the output was opened.
        context->pendingOutput = -1;
        owned = false;
    } else {
        int flags = OpenBinary | OpenReadOnly;
        if (mode == MSPACK_SYS_OPEN_WRITE)
            flags = OpenBinary | OpenWriteOnly | OpenCreate | OpenTruncate;
        else if (mode == MSPACK_SYS_OPEN_UPDATE)
            flags = OpenBinary | OpenReadWrite;
        else if (mode == MSPACK_SYS_OPEN_APPEND)
            return nullptr;
        file = context->functions.open(name, flags, 0);
    }
    if (file == -1)
        return nullptr;
    // Allocated with malloc because cabinetClose() frees it. If that fails, only a file opened
    // here is closed; the caller's output is left to CloseFileInfo.
    auto* wrapped = static_cast<CabinetFile*>(std::malloc(sizeof(CabinetFile)));
    if (wrapped == nullptr) {
        if (owned)
            context->functions.close(file);
        return nullptr;
    }
    wrapped->file = file;
    wrapped->owned = owned;
    return reinterpret_cast<mspack_file*>(wrapped);
}

void cabinetClose(mspack_file* file) {
    auto* wrapped = reinterpret_cast<CabinetFile*>(file);
    if (wrapped->owned && cabinetLive != nullptr)
        cabinetLive->functions.close(wrapped->file);
    std::free(wrapped);
}

int cabinetRead(mspack_file* file, void* buffer, int bytes) {
    if (bytes < 0 || cabinetLive == nullptr)
        return -1;
    const std::uint32_t done = cabinetLive->functions.read(
        reinterpret_cast<CabinetFile*>(file)->file, buffer, static_cast<std::uint32_t>(bytes));
    // The caller's functions report failure as 0xFFFFFFFF, libmspack expects -1. A short count
    // passes through unchanged.
    return done == 0xFFFFFFFF ? -1 : static_cast<int>(done);
}

int cabinetWrite(mspack_file* file, void* buffer, int bytes) {
    if (bytes < 0 || cabinetLive == nullptr)
        return -1;
    const std::uint32_t done = cabinetLive->functions.write(
        reinterpret_cast<CabinetFile*>(file)->file, buffer, static_cast<std::uint32_t>(bytes));
    return done == 0xFFFFFFFF ? -1 : static_cast<int>(done);
}

int cabinetSeek(mspack_file* file, off_t offset, int mode) {
    // The caller's seek takes a 32-bit offset, so a larger one is refused rather than cut off.
    if (cabinetLive == nullptr || offset < INT32_MIN || offset > INT32_MAX)
        return -1;
    const int origin = mode == MSPACK_SYS_SEEK_START ? 0 : mode == MSPACK_SYS_SEEK_CUR ? 1 : 2;
    // The caller's seek returns the new position, while libmspack wants 0 for success.
    return cabinetLive->functions.seek(reinterpret_cast<CabinetFile*>(file)->file,
                                       static_cast<std::int32_t>(offset), origin) < 0
               ? -1
               : 0;
}

off_t cabinetTell(mspack_file* file) {
    if (cabinetLive == nullptr)
        return -1;
    // Seeking by zero from the current position moves nothing and returns where the file stands.
    return cabinetLive->functions.seek(reinterpret_cast<CabinetFile*>(file)->file, 0, 1);
}

// libmspack's warnings about odd cabinets; its failures come back as error codes.
void cabinetMessage(mspack_file*, const char*, ...) {}

void* cabinetAlloc(mspack_system*, size_t bytes) {
    return std::malloc(bytes);
}

void cabinetFree(void* buffer) {
    std::free(buffer);
}

void cabinetCopy(void* from, void* to, size_t bytes) {
    // libmspack passes the source first, memmove takes the destination first.
    std::memmove(to, from, bytes);
}

void cabinetFail(ContextObject* context, int operation, int type = 0) {
    context->errors->operation = operation;
    context->errors->type = type;
    context->errors->error = true;
}

// libmspack's error as FDI's operation code.
int cabinetOperationOf(int error) {
    switch (error) {
    case MSPACK_ERR_OPEN:
        return 1;
    case MSPACK_ERR_SIGNATURE:
        return 2;
    case MSPACK_ERR_NOMEMORY:
        return 5;
    case MSPACK_ERR_DECRUNCH:
        return 7;
    case MSPACK_ERR_WRITE:
        return 8;
    // Covers the remaining errors, such as failed reads, seeks and checksums.
    default:
        return 4;
    }
}

} // namespace

Context create(const FileFunctions& functions, ErrorRecord& errors) {
    errors = ErrorRecord{};
    std::lock_guard guard(cabinetLock);
    // A second context would redirect the callbacks of the first, so it is refused until destroy()
    // has run.
    if (cabinetLive != nullptr) {
        errors = ErrorRecord{5, 0, true};
        return nullptr;
    }
    auto* context = new ContextObject{};
    // The order follows the members of mspack_system, whose last one has to be null.
    context->system = mspack_system{cabinetOpen, cabinetClose, cabinetRead,    cabinetWrite,
                                    cabinetSeek, cabinetTell,  cabinetMessage, cabinetAlloc,
                                    cabinetFree, cabinetCopy,  nullptr};
    context->functions = functions;
    context->errors = &errors;
    context->pendingOutput = -1;
    context->decompressor = mspack_create_cab_decompressor(&context->system);
    // The context is not live yet, so after this failure create() may be called again.
    if (context->decompressor == nullptr) {
        errors = ErrorRecord{5, 0, true};
        delete context;
        return nullptr;
    }
    cabinetLive = context;
    return context;
}

bool copy(Context context, const std::string& name, const std::string& path, NotifyFunction notify,
          void* user) {
    if (context == nullptr || context != cabinetLive)
        return false;
    mscab_decompressor* decompressor = context->decompressor;
    // Joined as they are: the path has to end in its own separator.
    const std::string full = path + name;
    mscabd_cabinet* cabinet = decompressor->open(decompressor, full.c_str());
    if (cabinet == nullptr) {
        cabinetFail(context, cabinetOperationOf(decompressor->last_error(decompressor)));
        return false;
    }
    bool going = true;
    NotificationRecord info;
    info.user = user;
    if (notify(Notification::CabinetInfo, info) == -1) {
        cabinetFail(context, 11);
        going = false;
    }
    for (mscabd_file* file = cabinet->files; going && file != nullptr; file = file->next) {
        NotificationRecord record;
        record.name = file->filename;
        record.size = file->length;
        record.attributes = static_cast<std::uint16_t>(file->attribs);
        record.user = user;
        // 0 skips the entry, -1 aborts the whole copy, and another value is the open file to
        // extract into.
        const std::intptr_t target = notify(Notification::CopyFile, record);
        if (target == 0)
            continue;
        if (target == -1) {
            cabinetFail(context, 11);
            going = false;
            break;
        }
        context->pendingOutput = target;
        // The name only reaches our open function, which hands over the pending file.
        const int extracted = decompressor->extract(decompressor, file, file->filename);
        // A target still pending was never opened. It is cleared so that a later open for writing
        // cannot pick it up.
        const bool handedOver = context->pendingOutput == -1;
        context->pendingOutput = -1;
        // If extraction reports success without having opened the target, the operation code
        // recorded is 4, the default.
        if (extracted != MSPACK_ERR_OK || !handedOver) {
            cabinetFail(context, cabinetOperationOf(extracted));
            going = false;
        }
        record.file = target;
        // The caller closes its file whatever came of the extraction.
        if (notify(Notification::CloseFileInfo, record) != 1 && going) {
            // The notification is sent before going is tested, so the file gets closed after a
            // failure too, and the error recorded first is not overwritten.
            cabinetFail(context, 11);
            going = false;
        }
    }
    decompressor->close(decompressor, cabinet);
    return going;
}

bool destroy(Context context) {
    std::lock_guard guard(cabinetLock);
    if (context == nullptr || context != cabinetLive)
        return false;
    // Done while the context is still live, because cabinetClose() needs it to close files.
    mspack_destroy_cab_decompressor(context->decompressor);
    cabinetLive = nullptr;
    delete context;
    return true;
}

} // namespace vx::os::cabinet

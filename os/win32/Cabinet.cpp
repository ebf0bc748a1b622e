/*
 * Unpacks cabinets with the system's FDI library, reading and writing through file functions the
 * caller supplies. create publishes the one live context in cabinetLive, copy runs a cabinet
 * through it, and destroy takes it down so that another can be created. While those calls run, FDI
 * calls back into the static functions here, which forward to the live context or return a failure
 * value when there is none. Outcomes of create and copy are written to the ErrorRecord passed to
 * create, so that record must outlive the context.
 */
#include "os/Cabinet.h"

#include <windows.h>

#include <fdi.h>

#include <mutex>
#include <new>

namespace vx::os::cabinet {

// FDI's callbacks carry no context: the one live context's functions are reached through the
// process-wide pointer below.
struct ContextObject {
    HFDI fdi;
    FileFunctions functions;
    // FDI keeps the address of this record from FDICreate on and writes its errors here, so the
    // context stays at one heap address for its whole life.
    ERF record;
    ErrorRecord* errors;
    NotifyFunction notify;
};

namespace {

std::mutex cabinetLock;
ContextObject* cabinetLive = nullptr;

void* DIAMONDAPI cabinetAlloc(ULONG bytes) {
    return ::operator new(bytes, std::nothrow);
}

void DIAMONDAPI cabinetFree(void* buffer) {
    ::operator delete(buffer);
}

INT_PTR DIAMONDAPI cabinetOpen(char* path, int flags, int mode) {
    return cabinetLive == nullptr ? -1 : cabinetLive->functions.open(path, flags, mode);
}

UINT DIAMONDAPI cabinetRead(INT_PTR file, void* buffer, UINT count) {
    return cabinetLive == nullptr ? UINT(-1) : cabinetLive->functions.read(file, buffer, count);
}

UINT DIAMONDAPI cabinetWrite(INT_PTR file, void* buffer, UINT count) {
    return cabinetLive == nullptr ? UINT(-1) : cabinetLive->functions.write(file, buffer, count);
}

int DIAMONDAPI cabinetClose(INT_PTR file) {
    return cabinetLive == nullptr ? -1 : cabinetLive->functions.close(file);
}

LONG DIAMONDAPI cabinetSeek(INT_PTR file, LONG distance, int origin) {
    return cabinetLive == nullptr ? -1 : cabinetLive->functions.seek(file, distance, origin);
}

// Flattens FDI's notification into the layer's record; the user pointer given to copy arrives in
// pv. The answer goes back to FDI unchanged, so the caller's function follows FDI's conventions:
// for a file about to be copied, 0 skips it and -1 aborts.
INT_PTR DIAMONDAPI cabinetNotify(FDINOTIFICATIONTYPE kind, PFDINOTIFICATION notification) {
    if (cabinetLive == nullptr)
        return -1;
    NotificationRecord record;
    record.name = notification->psz1;
    record.size = static_cast<std::uint32_t>(notification->cb);
    record.file = notification->hf;
    record.date = notification->date;
    record.time = notification->time;
    record.attributes = notification->attribs;
    record.user = notification->pv;
    return cabinetLive->notify(static_cast<Notification>(kind), record);
}

void cabinetCopyErrors(ContextObject* context) {
    context->errors->operation = context->record.erfOper;
    context->errors->type = context->record.erfType;
    context->errors->error = context->record.fError != FALSE;
}

} // namespace

Context create(const FileFunctions& functions, ErrorRecord& errors) {
    errors = ErrorRecord{};
    std::lock_guard guard(cabinetLock);
    if (cabinetLive != nullptr) {
        // A second context would take over the first one's callbacks, so it is refused and
        // reported as an allocation failure.
        errors = ErrorRecord{FDIERROR_ALLOC_FAIL, 0, true};
        return nullptr;
    }
    auto* context = new ContextObject{};
    context->functions = functions;
    context->errors = &errors;
    // The callbacks may run inside FDICreate already.
    cabinetLive = context;
    context->fdi = FDICreate(cabinetAlloc, cabinetFree, cabinetOpen, cabinetRead, cabinetWrite,
                             cabinetClose, cabinetSeek, cpuUNKNOWN, &context->record);
    if (context->fdi == nullptr) {
        cabinetCopyErrors(context);
        // Without this reset every later create would be refused.
        cabinetLive = nullptr;
        delete context;
        return nullptr;
    }
    return context;
}

bool copy(Context context, const std::string& name, const std::string& path, NotifyFunction notify,
          void* user) {
    if (context == nullptr || context != cabinetLive)
        return false;
    context->notify = notify;
    // FDICopy takes mutable character pointers, so it works on copies of the caller's texts.
    std::string cabinet = name;
    std::string folder = path;
    const BOOL copied =
        FDICopy(context->fdi, cabinet.data(), folder.data(), 0, cabinetNotify, nullptr, user);
    cabinetCopyErrors(context);
    return copied != FALSE;
}

bool destroy(Context context) {
    std::lock_guard guard(cabinetLock);
    if (context == nullptr || context != cabinetLive)
        return false;
    const BOOL destroyed = FDIDestroy(context->fdi);
    cabinetLive = nullptr;
    delete context;
    return destroyed != FALSE;
}

} // namespace vx::os::cabinet

/*
 * Reads single registry values and probes for keys, turning the registry classes' exceptions into
 * a bool answer. readDword and readString pass a small conversion to readValue, which opens the
 * key at path_, builds the value object and runs the conversion; readBool builds on readDword. No
 * handle is kept between calls, so setPath affects just the reads that follow, and keyExists uses
 * its own path argument with the same access, token and flush settings.
 */
#include "core/sys/win32/registry/RegistryKeyReader.h"

#include "core/sys/logger/Logged.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/win32/registry/RegistryValue.h"
#include "os/Error.h"

namespace vx::sys::win32::registry {

using WideKey = RegistryKey<RegistryTraits<std::wstring>>;
using WideValue = RegistryValue<RegistryTraits<std::wstring>>;

namespace {

// A key or value that is not there (error 2, for the key and for the value alike) is one of the
// reader's answers; any other failure is worth a line, since the caller sees only false.
bool isMissing(const RegistryException& failure) {
    return failure.getErrorCode() == os::ErrorFileNotFound;
}

const Logger::Logged& readerLogger() {
    static const Logger::Logged logger("RegistryKeyReader");
    return logger;
}

} // namespace

RegistryKeyReader::RegistryKeyReader(std::wstring path, std::uint32_t access, void* token,
                                     bool flush)
    : path_(std::move(path)), access_(access), token_(token), flush_(flush) {}

void RegistryKeyReader::setPath(const std::wstring& path) {
    path_ = path;
}

// The conversion runs inside the try block, so a RegistryException thrown while the data is
// decoded is handled like one from opening the key. The callers' lambdas assign only after
// decoding has succeeded, so a false answer leaves the output variable as it was.
template <class Read> bool RegistryKeyReader::readValue(const std::wstring& name, Read read) {
    try {
        const WideKey key(path_, access_, token_, flush_);
        read(WideValue(key, name));
        return true;
    } catch (const RegistryException& failure) {
        if (!isMissing(failure))
            VX_LOG_AT(readerLogger(), Logger::Warn)
                << "cannot read \"" << toNarrow(name) << "\" of " << toNarrow(path_) << ": "
                << describeSystemError(failure.getErrorCode());
        return false;
    }
}

bool RegistryKeyReader::readDword(const std::wstring& name, std::uint32_t& value) {
    return readValue(name, [&value](const WideValue& stored) { value = stored.asDword(); });
}

bool RegistryKeyReader::readString(const std::wstring& name, std::wstring& value) {
    return readValue(name, [&value](const WideValue& stored) { value = stored.asString(); });
}

bool RegistryKeyReader::readBool(const std::wstring& name, bool& value) {
    std::uint32_t number = 0;
    if (!readDword(name, number))
        return false;
    // Any nonzero number is true: 2 gives true just as 1 does.
    value = number != 0;
    return true;
}

bool RegistryKeyReader::keyExists(const std::wstring& path) {
    try {
        const WideKey key(path, access_, token_, flush_);
        return true;
    } catch (const RegistryException& failure) {
        if (!isMissing(failure))
            VX_LOG_AT(readerLogger(), Logger::Warn) << "cannot open " << toNarrow(path) << ": "
                                                    << describeSystemError(failure.getErrorCode());
        return false;
    }
}

} // namespace vx::sys::win32::registry

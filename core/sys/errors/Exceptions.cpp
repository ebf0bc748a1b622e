/*
 * Composes the texts of the exception family and describes whatever exception is in flight. The
 * message-number classes share MessageException::message, which loads the format and lets the
 * virtual describe add the arguments; the error-code classes build on codeMessage and append the
 * platform's text. Texts are made on demand from the stored numbers and strings, so a copy made by
 * clone or raise yields the same message.
 */
#include "core/sys/errors/Exceptions.h"

#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/ErrorText.h"

#include <cstdio>
#include <ostream>

namespace vx::sys {

namespace {
// Adds a wide text as the next argument; an empty text adds none.
MessageText& describeWithText(MessageText& message, const std::wstring& text) {
    message.stream() << text;
    message.endArgument();
    return message;
}

// Code 7 yields message 7 as it stands. Code 42 has no message of its own, so message 1 serves as
// the format with 42 as its argument; negative codes go the same way.
std::wstring codeMessage(std::int32_t code) {
    if (code == 0)
        return std::wstring();
    if (code >= 1 && code <= 10)
        return getMessageText(static_cast<std::uint32_t>(code));
    MessageText message;
    message.setFormat(getMessageText(1));
    message.stream() << code;
    message.endArgument();
    return message.str();
}
} // namespace

const char* ExceptionBase::what() const noexcept {
    // The text is composed at every call and kept in the object, because the returned pointer
    // needs storage that outlives the call.
    whatCache_ = toNarrow(message());
    return whatCache_.c_str();
}

std::wstring MessageException::message() const {
    MessageText text;
    text.setFormat(getMessageText(messageId_));
    return describe(text).str();
}

MessageText& MessageException::describe(MessageText& text) const {
    return text;
}

StringException::StringException(std::uint32_t messageId, const std::string& text)
    : MessageException(messageId), text_(toWide(text)) {}

StringException::StringException(std::uint32_t messageId, const char* text)
    : MessageException(messageId), text_(toWide(text)) {}

MessageText& StringException::describe(MessageText& text) const {
    return describeWithText(text, text_);
}

MessageText& FileException::describe(MessageText& text) const {
    return describeWithText(text, path_);
}

MessageText& SystemMessageException::describe(MessageText& text) const {
    // The error is stored in 64 bits but looked up by its low 32.
    return describeWithText(text, formatSystemError(static_cast<std::uint32_t>(systemError_)));
}

// Cloning keeps the inner exception's own class and lets the wrapper outlive the original, which
// may end with its catch block.
WrappedException::WrappedException(std::uint32_t messageId, const Exception& inner)
    : MessageException(messageId), inner_(inner.clone()) {}

// Written out because a unique_ptr cannot be copied: each wrapper owns its own clone, so a chain
// of nested wrappers is copied to its full depth.
WrappedException::WrappedException(const WrappedException& other)
    : MessageException(other), inner_(other.inner_ ? other.inner_->clone() : nullptr) {}

WrappedException& WrappedException::operator=(const WrappedException& other) {
    if (this != &other) {
        MessageException::operator=(other);
        inner_ = other.inner_ ? other.inner_->clone() : nullptr;
    }
    return *this;
}

MessageText& WrappedException::describe(MessageText& text) const {
    if (!inner_)
        return text;
    return describeWithText(text, inner_->message());
}

std::wstring ErrorCodeException::message() const {
    return codeMessage(getCode());
}

// SystemError(10, 5) gives message 10, then ", win32 0x00000005: " and the platform's text for
// error 5.
std::wstring SystemError::message() const {
    return ErrorCodeException::message() + L", " +
           formatSystemError(static_cast<std::uint32_t>(systemError_));
}

InternalError::InternalError(const std::string& text, std::uint64_t systemError)
    : SystemError(1, systemError), text_(toWide(text)) {}

std::wstring InternalError::message() const {
    static const std::wstring prefix = L"Internal error \"";
    static const std::wstring quoteSeparator = L"\", ";
    std::wstring result = prefix + ErrorCodeException::message() + quoteSeparator;
    // A system error of 0 means there is no platform error to show, so its part is left out.
    if (getSystemError() != 0)
        result += formatSystemError(static_cast<std::uint32_t>(getSystemError())) + quoteSeparator;
    return result + text_;
}

// The error is fetched during construction, so the exception must be built before another socket
// call on this thread can change it.
SocketError::SocketError(std::int32_t code) : SystemError(code, os::lastSocketError()) {}

std::wstring SystemErrorCodeException::message() const {
    return formatSystemError(errorCode_);
}

std::wstring formatSystemError(std::uint32_t errorCode) {
    // Eight hexadecimal digits, enough for the largest 32-bit value, and the terminator.
    wchar_t code[9];
    std::swprintf(code, 9, L"%08x", errorCode);
    std::wstring text = L"Unknown";
    try {
        // An empty result leaves "Unknown" in place, so the code is shown even when the platform
        // has no text for it.
        if (auto platformText = os::systemErrorText(errorCode))
            text = std::move(*platformText);
    } catch (...) {
        // The lookup is only decoration: keep "Unknown".
    }
    return L"win32 0x" + std::wstring(code) + L": " + text;
}

std::string describeSystemError(std::uint32_t errorCode) {
    return toNarrow(formatSystemError(errorCode));
}

namespace win32 {
void appendErrorText(std::ostream& stream, std::uint32_t errorCode) {
    stream << describeSystemError(errorCode);
}
} // namespace win32

std::string describeCurrentException() {
    try {
        // Throws the current exception again so that the catch clauses can sort it by type. With
        // no exception being handled, this statement calls terminate.
        throw;
    } catch (const Exception& e) {
        // Tested before std::exception because ExceptionBase derives from both; this clause also
        // takes SystemErrorCodeException, which is not a standard exception.
        return toNarrow(e.message());
    } catch (const std::exception& e) {
        return e.what();
    } catch (const char* text) {
        // A null pointer can be thrown as const char*, and building a std::string from it would be
        // undefined.
        return text == nullptr ? std::string() : std::string(text);
    } catch (const SystemException& e) {
        return e.text();
    } catch (...) {
        return "Unknown exception type";
    }
}

} // namespace vx::sys

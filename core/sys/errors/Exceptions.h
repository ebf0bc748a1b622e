#pragma once
// The exception family of the core.
//
// Every exception can copy itself (clone) and re-throw a copy of its own class (raise), so one
// caught as the base can be stored and thrown again elsewhere. Messages are wide texts composed
// when asked for. Classes under ExceptionBase are also standard exceptions whose what() is the
// narrow form of the message.

#include "core/sys/text/MessageText.h"

#include <cstdint>
#include <exception>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>

namespace vx::sys {

class Exception {
public:
    virtual ~Exception() = default;
    virtual std::unique_ptr<Exception> clone() const = 0;
    [[noreturn]] virtual void raise() const = 0;
    virtual std::wstring message() const = 0;
};

class ExceptionBase : public Exception, public std::exception {
public:
    // The narrow message; the pointer stays valid until the next call or the exception's end.
    const char* what() const noexcept override;

private:
    mutable std::string whatCache_;
};

// Declares the copy operations that keep an exception's class.
#define VX_EXCEPTION_COPY_OPERATIONS(Class)                                                        \
    std::unique_ptr<::vx::sys::Exception> clone() const override {                                 \
        return std::make_unique<Class>(*this);                                                     \
    }                                                                                              \
    [[noreturn]] void raise() const override {                                                     \
        throw Class(*this);                                                                        \
    }

class MessageException : public ExceptionBase {
public:
    explicit MessageException(std::uint32_t messageId) : messageId_(messageId) {}
    VX_EXCEPTION_COPY_OPERATIONS(MessageException)

    std::wstring message() const override;
    // Adds this exception's arguments to the message being composed.
    virtual MessageText& describe(MessageText& text) const;

    std::uint32_t getMessageId() const { return messageId_; }

private:
    std::uint32_t messageId_;
};

// A message whose argument 1 is a text.
class StringException : public MessageException {
public:
    StringException(std::uint32_t messageId, const std::string& text);
    StringException(std::uint32_t messageId, const char* text);
    VX_EXCEPTION_COPY_OPERATIONS(StringException)

    MessageText& describe(MessageText& text) const override;
    const std::wstring& getText() const { return text_; }

private:
    std::wstring text_;
};

// A message whose argument 1 is a file path.
class FileException : public MessageException {
public:
    FileException(std::uint32_t messageId, std::wstring path)
        : MessageException(messageId), path_(std::move(path)) {}
    VX_EXCEPTION_COPY_OPERATIONS(FileException)

    MessageText& describe(MessageText& text) const override;
    const std::wstring& getPath() const { return path_; }

private:
    std::wstring path_;
};

// A message whose argument 1 is the platform's text of a Win32 error.
class SystemMessageException : public MessageException {
public:
    SystemMessageException(std::uint32_t messageId, std::uint64_t systemError)
        : MessageException(messageId), systemError_(systemError) {}
    VX_EXCEPTION_COPY_OPERATIONS(SystemMessageException)

    MessageText& describe(MessageText& text) const override;
    std::uint64_t getSystemError() const { return systemError_; }

private:
    std::uint64_t systemError_;
};

// A message whose argument 1 is the message of another exception, which it owns a copy of.
class WrappedException : public MessageException {
public:
    WrappedException(std::uint32_t messageId, const Exception& inner);
    WrappedException(const WrappedException& other);
    WrappedException& operator=(const WrappedException& other);
    VX_EXCEPTION_COPY_OPERATIONS(WrappedException)

    MessageText& describe(MessageText& text) const override;

private:
    // The tests' view of its state.
    friend struct WrappedExceptionTestAccess;

    std::unique_ptr<Exception> inner_;
};

// Code 0: no text; 1 to 10: that message; any other code: message 1.
class ErrorCodeException : public ExceptionBase {
public:
    explicit ErrorCodeException(std::int32_t code) : code_(code) {}
    VX_EXCEPTION_COPY_OPERATIONS(ErrorCodeException)

    std::wstring message() const override;
    std::int32_t getCode() const { return code_; }

private:
    std::int32_t code_;
};

// The code of a SystemError whose platform call failed.
constexpr std::int32_t PlatformCallFailed = 10;

// The code's message, ", " and the platform's text of the Win32 error.
class SystemError : public ErrorCodeException {
public:
    SystemError(std::int32_t code, std::uint64_t systemError)
        : ErrorCodeException(code), systemError_(systemError) {}
    VX_EXCEPTION_COPY_OPERATIONS(SystemError)

    std::wstring message() const override;
    std::uint64_t getSystemError() const { return systemError_; }

private:
    std::uint64_t systemError_;
};

// An inconsistency inside the core, with a text saying what; code 1.
class InternalError : public SystemError {
public:
    InternalError(const std::string& text, std::uint64_t systemError);
    VX_EXCEPTION_COPY_OPERATIONS(InternalError)

    std::wstring message() const override;
    const std::wstring& getText() const { return text_; }

private:
    std::wstring text_;
};

// A failed socket call; carries the calling thread's last socket error from its construction.
class SocketError : public SystemError {
public:
    explicit SocketError(std::int32_t code);
    VX_EXCEPTION_COPY_OPERATIONS(SocketError)
};

// A failed platform call known only by its Win32 error. Not a standard exception.
class SystemErrorCodeException : public Exception {
public:
    explicit SystemErrorCodeException(std::uint32_t errorCode) : errorCode_(errorCode) {}
    VX_EXCEPTION_COPY_OPERATIONS(SystemErrorCodeException)

    std::wstring message() const override;
    std::uint32_t getErrorCode() const { return errorCode_; }

private:
    std::uint32_t errorCode_;
};

// Base of processor faults reported as exceptions.
class SystemException {
public:
    virtual ~SystemException() = default;
    virtual std::string text() const = 0;
};

// "win32 0x<code in 8 lower-case digits>: <the platform's text, or Unknown>".
std::wstring formatSystemError(std::uint32_t errorCode);
// The same narrowed, the form log lines and exception texts give it.
std::string describeSystemError(std::uint32_t errorCode);

namespace win32 {
// Writes formatSystemError of the code, narrowed, into a log stream.
void appendErrorText(std::ostream& stream, std::uint32_t errorCode);
} // namespace win32

// Inside a catch block: the narrow text of the exception being handled.
std::string describeCurrentException();

} // namespace vx::sys

/*
 * Tests the message texts of the exception classes, how they are copied and rethrown through the
 * base class, and how the exception in flight is turned into a string. MessageText does the
 * formatting: a format is set, arguments are streamed in one by one, and str() puts them together.
 * Tests that compare the platform's own error texts skip themselves where os::testing gives a
 * reason why those texts differ.
 */
#include "core/sys/errors/Exceptions.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vx::sys {

// Gives the tests a look at the private inner exception. It stands outside the unnamed namespace
// because in there it would be a different type from the one known to WrappedException.
struct WrappedExceptionTestAccess {
    static const Exception* getInner(const WrappedException& object) { return object.inner_.get(); }
};

namespace {

// The text of code 1, which codes 11 and -1 give as well and which InternalError puts between
// quotes.
const std::wstring message1 = L"Message 0x00000001";

TEST(MessageText, FormatsPositionalArgumentsAndPercentSigns) {
    struct Case {
        std::wstring format;
        std::vector<std::wstring> arguments;
        std::wstring result;
    };
    // A placeholder has one digit, so %12 is argument 1 followed by a "2". A number without an
    // argument gives nothing, as does %0; %% gives one percent sign, and an unknown letter or a
    // lone % at the end stays as written.
    const Case cases[] = {
        {L"a %1 b %2", {L"x", L"y"}, L"a x b y"}, {L"%%1", {L"x"}, L"%1"},
        {L"[%3]", {L"x", L"y"}, L"[]"},           {L"%12", {L"x"}, L"x2"},
        {L"%0 done", {L"x"}, L" done"},           {L"%q and %", {}, L"%q and %"},
        {L"no args %1", {}, L"no args "},
    };
    for (const Case& c : cases) {
        MessageText text;
        text.setFormat(c.format);
        for (const std::wstring& argument : c.arguments) {
            text.stream() << argument;
            // Closes the argument: what is streamed after this belongs to the next number.
            text.endArgument();
        }
        EXPECT_EQ(text.str(), c.result) << c.format;
    }
}

TEST(MessageText, EmptyArgumentDoesNotTakeANumber) {
    MessageText text;
    text.setFormat(L"%1-%2");
    // Nothing was streamed, so no argument is stored and "first" becomes %1, not %2.
    text.endArgument();
    text.stream() << L"first";
    text.endArgument();
    EXPECT_EQ(text.str(), L"first-");
    EXPECT_EQ(text.str(), L"-") << "str() empties the argument list and keeps the format";
}

TEST(Exceptions, ErrorCodeMessages) {
    struct Case {
        std::int32_t code;
        std::wstring message;
    };
    const Case cases[] = {
        {0, L""}, {1, message1}, {10, L"Message 0x0000000A"}, {11, message1}, {-1, message1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorCodeException(c.code).message(), c.message) << c.code;
}

TEST(Exceptions, SystemErrorAppendsThePlatformText) {
    if (const std::string reason = os::testing::errorTextsDifferReason(); !reason.empty())
        GTEST_SKIP() << reason;
    const SystemError error(0, 5);
    // Code 0 has an empty message, so the text starts with the separator.
    EXPECT_EQ(error.message(), L", win32 0x00000005: Access is denied.");
    EXPECT_STREQ(error.what(), ", win32 0x00000005: Access is denied.");
    // The message writes its code in upper-case hex, the platform part in lower case. A code
    // without a platform text ends in "Unknown".
    EXPECT_EQ(SystemError(10, 0x7FFF1234).message(),
              L"Message 0x0000000A, win32 0x7fff1234: Unknown");
}

TEST(Exceptions, InternalErrorText) {
    if (const std::string reason = os::testing::errorTextsDifferReason(); !reason.empty())
        GTEST_SKIP() << reason;
    // A system code of 0 leaves the win32 part out.
    EXPECT_EQ(InternalError("ring broke", 0).message(),
              L"Internal error \"" + message1 + L"\", ring broke");
    EXPECT_EQ(InternalError("x", 2).message(),
              L"Internal error \"" + message1 +
                  L"\", win32 0x00000002: The system cannot find the file specified.\", x");
}

TEST(Exceptions, MessageExceptionsAddTheirArgument) {
    EXPECT_EQ(StringException(7, "").message(), L"Message 0x00000007");
    // The string passed along does not appear in message(), which depends on the code alone here.
    EXPECT_EQ(StringException(7, std::string("text")).message(), L"Message 0x00000007");
    EXPECT_EQ(SystemMessageException(33, 127).message(), L"Message 0x00000021");
    const FileException file(1, L"C:\\x.log");
    EXPECT_EQ(file.getPath(), L"C:\\x.log");
    // The wrapped exception is a temporary that is gone after this line, so the wrapper must hold
    // a copy of its own for the checks below.
    const WrappedException wrapped(2, StringException(3, "inner"));
    ASSERT_NE(WrappedExceptionTestAccess::getInner(wrapped), nullptr);
    EXPECT_EQ(WrappedExceptionTestAccess::getInner(wrapped)->message(), L"Message 0x00000003");
}

TEST(Exceptions, CloneAndRaiseKeepTheClass) {
    const SystemError original(4, 2);
    std::unique_ptr<Exception> copy = original.clone();
    EXPECT_EQ(copy->message(), original.message());
    // Called through the base class, raise() must still throw the full SystemError, so that a
    // handler for that class catches it.
    const Exception& asBase = *copy;
    EXPECT_THROW(asBase.raise(), SystemError);

    const WrappedException wrapped(2, InternalError("deep", 0));
    std::unique_ptr<Exception> wrappedCopy = wrapped.clone();
    const auto* typed = dynamic_cast<const WrappedException*>(wrappedCopy.get());
    ASSERT_NE(typed, nullptr);
    // Two different addresses: a copy that shared its inner exception with the original would fail
    // here.
    ASSERT_NE(WrappedExceptionTestAccess::getInner(*typed),
              WrappedExceptionTestAccess::getInner(wrapped))
        << "the inner exception is cloned";
    // The inner copy keeps its class as well and is not cut down to the base.
    EXPECT_NE(dynamic_cast<const InternalError*>(WrappedExceptionTestAccess::getInner(*typed)),
              nullptr);
}

TEST(Exceptions, SystemErrorCodeExceptionIsNotAStandardException) {
    if (const std::string reason = os::testing::errorTextsDifferReason(); !reason.empty())
        GTEST_SKIP() << reason;
    const SystemErrorCodeException error(2);
    EXPECT_EQ(error.message(), L"win32 0x00000002: The system cannot find the file specified.");
    // A handler for std::exception does not catch this class, so callers need one for Exception
    // too.
    EXPECT_EQ(dynamic_cast<const std::exception*>(static_cast<const Exception*>(&error)), nullptr);
}

class FaultText : public SystemException {
public:
    std::string text() const override { return "access violation"; }
};

std::string describeThrown(void (*thrower)()) {
    try {
        thrower();
    } catch (...) {
        // Has to be called inside the handler, because only there is an exception current.
        return describeCurrentException();
    }
    return "nothing thrown";
}

// Goes through the library's own classes, a standard exception, a thrown C string and a
// SystemException, each with its own text; a thrown int has none and gets the fixed one.
TEST(Exceptions, DescribeCurrentExceptionOfEveryKind) {
    if (const std::string reason = os::testing::errorTextsDifferReason(); !reason.empty())
        GTEST_SKIP() << reason;
    EXPECT_EQ(describeThrown([] { throw StringException(5, "x"); }), "Message 0x00000005");
    EXPECT_EQ(describeThrown([] { throw SystemErrorCodeException(5); }),
              "win32 0x00000005: Access is denied.");
    EXPECT_EQ(describeThrown([] { throw std::runtime_error("plain"); }), "plain");
    EXPECT_EQ(describeThrown([] { throw "a text"; }), "a text");
    EXPECT_EQ(describeThrown([] { throw FaultText(); }), "access violation");
    EXPECT_EQ(describeThrown([] { throw 42; }), "Unknown exception type");
}

} // namespace
} // namespace vx::sys

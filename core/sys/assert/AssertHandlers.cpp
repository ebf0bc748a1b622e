/*
 * Turns an assertion failure into actions: a log line, a message box, a crash dump or the end of
 * the process. buildAssertChain translates the behaviour bits into a composite, whose fail passes
 * the failure to its handlers in turn on the failing thread. Both forms of fail, with and without
 * an expression, lead to the same action.
 */
#include "core/sys/assert/AssertHandlers.h"

#include "core/sys/errors/CrashDump.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/ErrorHooks.h"
#include "os/MessageBox.h"

#include <cstdlib>
#include <sstream>

namespace vx::sys::assertion {

void CompositeAssertHandler::fail(const std::wstring& expression, const std::wstring& file,
                                  std::uint32_t line) {
    // The handlers run one after another, so one that ends the process keeps those behind it from
    // running.
    for (const auto& handler : handlers_)
        handler->fail(expression, file, line);
}

void CompositeAssertHandler::fail(const std::wstring& file, std::uint32_t line) {
    for (const auto& handler : handlers_)
        handler->fail(file, line);
}

void AssertLogger::fail(const std::wstring& expression, const std::wstring& file,
                        std::uint32_t line) {
    VX_LOG(Logger::Error) << "assertion failed: " << toNarrow(expression) << " at line " << line
                          << " in file " << toNarrow(file);
}

void AssertLogger::fail(const std::wstring& file, std::uint32_t line) {
    VX_LOG(Logger::Error) << "assertion failed at line " << line << " in file " << toNarrow(file);
}

std::string AssertMessager::text(const std::wstring* expression, const std::wstring& file,
                                 std::uint32_t line) {
    std::ostringstream out;
    if (expression != nullptr)
        out << "Assert failure: " << toNarrow(*expression) << " at line " << line << " in file "
            << toNarrow(file);
    else
        out << "Assert failure at line " << line << " in file " << toNarrow(file);
    return out.str();
}

void AssertMessager::fail(const std::wstring& expression, const std::wstring& file,
                          std::uint32_t line) {
    show(text(&expression, file, line));
}

void AssertMessager::fail(const std::wstring& file, std::uint32_t line) {
    show(text(nullptr, file, line));
}

void AssertMessager::show(const std::string& text) {
    VX_LOG(Logger::Verbose) << "showing a message box for the failure";
    // A result of 0 means that no box appeared. The error code is fetched before the log line is
    // written, because logging may make system calls that change it.
    if (os::showMessageBox(text, Caption, Style) == 0) {
        const std::uint32_t error = os::lastError();
        VX_LOG(Logger::Error) << "the message box could not be shown: "
                              << describeSystemError(error);
    }
}

void AssertCrashDumper::fail(const std::wstring&, const std::wstring&, std::uint32_t) {
    writeCrashDumpNow(*this);
}

void AssertCrashDumper::fail(const std::wstring&, std::uint32_t) {
    writeCrashDumpNow(*this);
}

void AssertAborter::fail(const std::wstring&, const std::wstring&, std::uint32_t) {
    abort();
}

void AssertAborter::fail(const std::wstring&, std::uint32_t) {
    abort();
}

void AssertAborter::abort() const {
    // The two choices must be set before std::abort, which acts on them. It does not return and
    // runs no destructors, so whatever has to be kept must be written by earlier handlers.
    os::errorhooks::setAbortBehaviour(writeAbortMessage_, callFaultReport_);
    std::abort();
}

// The bits combine freely: 3 gives the logger and the dumper, and 0 gives an empty chain, with
// which a failure has no effect.
std::unique_ptr<CompositeAssertHandler> buildAssertChain(int behaviour) {
    auto chain = std::make_unique<CompositeAssertHandler>();
    if (behaviour & 0x1)
        chain->add(std::make_shared<AssertLogger>());
    if (behaviour & 0x4)
        chain->add(std::make_shared<AssertMessager>());
    // Added after the box, so with both bits set the dump is written once the user has closed it.
    if (behaviour & 0x2)
        chain->add(std::make_shared<AssertCrashDumper>());
    if (behaviour & 0x8)
        chain->add(std::make_shared<AssertAborter>(true, true));
    // With 0x8 set as well, the aborter before this one has already ended the process, so its
    // settings win.
    if (behaviour & 0x10)
        chain->add(std::make_shared<AssertAborter>(false, false));
    return chain;
}

} // namespace vx::sys::assertion

#pragma once
// The handlers an assertion failure runs, chosen by the "AssertBehaviour" bits.

#include "core/sys/logger/Logged.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::sys::assertion {

class IAssertFailureHandler {
public:
    virtual ~IAssertFailureHandler() = default;
    virtual void fail(const std::wstring& expression, const std::wstring& file,
                      std::uint32_t line) = 0;
    virtual void fail(const std::wstring& file, std::uint32_t line) = 0;
};

// Calls every handler in list order.
class CompositeAssertHandler : public IAssertFailureHandler {
public:
    void add(std::shared_ptr<IAssertFailureHandler> handler) {
        handlers_.push_back(std::move(handler));
    }
    std::size_t size() const { return handlers_.size(); }
    const IAssertFailureHandler& at(std::size_t index) const { return *handlers_[index]; }

    void fail(const std::wstring& expression, const std::wstring& file,
              std::uint32_t line) override;
    void fail(const std::wstring& file, std::uint32_t line) override;

private:
    std::vector<std::shared_ptr<IAssertFailureHandler>> handlers_;
};

// An ERROR line.
class AssertLogger : public IAssertFailureHandler, public Logger::Logged {
public:
    AssertLogger() : Logger::Logged("AssertLogger") {}
    void fail(const std::wstring& expression, const std::wstring& file,
              std::uint32_t line) override;
    void fail(const std::wstring& file, std::uint32_t line) override;
};

// A message box; the failing thread waits until it is closed.
class AssertMessager : public IAssertFailureHandler, public Logger::Logged {
public:
    static constexpr const char* Caption = "Vextrel assert failure";
    // OK button, warning icon, task-modal, foreground, topmost.
    static constexpr std::uint32_t Style = 0x52030;

    AssertMessager() : Logger::Logged("AssertMessager") {}
    void fail(const std::wstring& expression, const std::wstring& file,
              std::uint32_t line) override;
    void fail(const std::wstring& file, std::uint32_t line) override;

    // "Assert failure: " expression " at line " line " in file " file, or without an
    // expression "Assert failure at line " line " in file " file.
    static std::string text(const std::wstring* expression, const std::wstring& file,
                            std::uint32_t line);

private:
    void show(const std::string& text);
};

// A dump of the failing thread at the failure; execution goes on.
class AssertCrashDumper : public IAssertFailureHandler, public Logger::Logged {
public:
    AssertCrashDumper() : Logger::Logged("AssertCrashDumper") {}
    void fail(const std::wstring& expression, const std::wstring& file,
              std::uint32_t line) override;
    void fail(const std::wstring& file, std::uint32_t line) override;
};

// Ends the process through the runtime's abort.
class AssertAborter : public IAssertFailureHandler {
public:
    AssertAborter(bool writeAbortMessage, bool callFaultReport)
        : writeAbortMessage_(writeAbortMessage), callFaultReport_(callFaultReport) {}
    void fail(const std::wstring& expression, const std::wstring& file,
              std::uint32_t line) override;
    void fail(const std::wstring& file, std::uint32_t line) override;

private:
    // The tests' view of its state.
    friend struct AssertAborterTestAccess;

    [[noreturn]] void abort() const;

    bool writeAbortMessage_;
    bool callFaultReport_;
};

// The behaviour bits: 0x1 log, 0x2 dump, 0x4 box, 0x8 abort with message and report, 0x10
// abort without; added, and so run, in the order 0x1, 0x4, 0x2, 0x8, 0x10. Other bits count
// for nothing.
std::unique_ptr<CompositeAssertHandler> buildAssertChain(int behaviour);

} // namespace vx::sys::assertion

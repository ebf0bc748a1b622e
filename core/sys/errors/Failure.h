#pragma once
// An exception that carries only its text: misuse of a pipe connection, a task scheduler that
// cannot be made.

#include <exception>
#include <string>

namespace vx::sys {

class Failure : public std::exception {
public:
    explicit Failure(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

} // namespace vx::sys

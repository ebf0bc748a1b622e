#pragma once
// One call of a Win32Pipe operation packed as a command, so that it runs on the pipe's command
// thread: the function, the pipe, the argument and the caller's result and error variables.

#include "core/sys/engines/Command.h"

#include <cstdint>

namespace vx::sys::win32 {

class Win32Pipe;

template <class Argument> class Win32PipeCommand : public Command {
public:
    using Function = void (*)(Win32Pipe& pipe, const Argument* argument, int* result,
                              std::uint32_t* error);

    Win32PipeCommand(Function function, Win32Pipe& pipe, const Argument* argument, int* result,
                     std::uint32_t* error)
        : function_(function), pipe_(pipe), argument_(argument), result_(result), error_(error) {}

    void execute() override { function_(pipe_, argument_, result_, error_); }

private:
    Function function_;
    Win32Pipe& pipe_;
    const Argument* argument_;
    int* result_;
    std::uint32_t* error_;
};

} // namespace vx::sys::win32

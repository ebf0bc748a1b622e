#pragma once
// A scoped switch of the calling thread to another desktop, for the thread that must own windows
// on the interactive desktop. Built at the start of a thread body, destroyed when it ends, on
// that thread.

#include "core/sys/logger/Logged.h"

#include <cstdint>
#include <string>

namespace vx::sys::win32 {

class ConnectToDesktop {
public:
    // Takes ownership of the desktop handle and switches the calling thread to it. A refused
    // switch (the thread owns windows or hooks already) is logged at ERROR when the logger's
    // level allows, and the thread stays where it was.
    ConnectToDesktop(void* desktop, const Logger::Logged* logger);
    // Switches back when the switch happened, then closes the desktop.
    virtual ~ConnectToDesktop();
    ConnectToDesktop(const ConnectToDesktop&) = delete;
    ConnectToDesktop& operator=(const ConnectToDesktop&) = delete;

    bool isSwitched() const { return previous_ != nullptr; }

private:
    void* desktop_;
    std::uint32_t threadId_;
    void* previous_ = nullptr;
    const Logger::Logged* logger_;
};

// Connects the calling thread to the interactive desktop "Default"; when it cannot be opened
// nothing is switched.
class ConnectToDefaultDesktop : public ConnectToDesktop {
public:
    explicit ConnectToDefaultDesktop(const Logger::Logged* logger);
};

// The name of a desktop or window station, or the empty text when it cannot be read.
std::string getUserObjectName(void* object);

} // namespace vx::sys::win32

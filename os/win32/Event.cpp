/*
 * Creates, sets and resets Windows events, and wraps an event as an EventSwitch whose calls go
 * through the same setEvent and resetEvent.
 */
#include "os/Event.h"

#include "os/Error.h"
#include "os/win32/NativeHandles.h"

#include <windows.h>

namespace vx::os {

Handle createEvent(bool manualReset, bool initiallySet, const std::string& name) {
    HANDLE event = ::CreateEventA(nullptr, manualReset ? TRUE : FALSE, initiallySet ? TRUE : FALSE,
                                  name.empty() ? nullptr : name.c_str());
    // Read at once, because success also carries news here: a named event that already existed is
    // opened, and both its reset mode and its state stay as they were, whatever the arguments say.
    // Callers tell the cases apart by ErrorAlreadyExists or ErrorSuccess.
    const DWORD error = ::GetLastError();
    if (event == nullptr) {
        setLastError(error);
        return nullptr;
    }
    setLastError(error == ERROR_ALREADY_EXISTS ? ErrorAlreadyExists : ErrorSuccess);
    return win32_backend::handleOf(event);
}

bool setEvent(Handle event) {
    if (::SetEvent(event))
        return true;
    setLastError(::GetLastError());
    return false;
}

bool resetEvent(Handle event) {
    if (::ResetEvent(event))
        return true;
    setLastError(::GetLastError());
    return false;
}

namespace {

// The kernel finds the event by its handle itself, as quickly as a switch of ours could.
class HandleSwitch final : public EventSwitch {
public:
    explicit HandleSwitch(Handle event) : event_(event) {}
    bool set() override { return setEvent(event_); }
    bool reset() override { return resetEvent(event_); }

private:
    // Borrowed: the switch never closes it, so the event must stay open as long as the switch is
    // used.
    Handle event_;
};

} // namespace

std::unique_ptr<EventSwitch> makeEventSwitch(Handle event) {
    return std::make_unique<HandleSwitch>(event);
}

} // namespace vx::os

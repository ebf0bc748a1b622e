#pragma once
// Passes every OSChangeEvent it hears on to another source, unchanged. Owners keep it as a
// member rather than being the handler themselves: the window thread may call it up to the
// moment it is unsubscribed, and a member stays whole until its owner's destructor has
// unsubscribed it.

#include "core/sys/libutils/event/EventTemplate.h"
#include "setup/support/display/Win32DesktopApi.h"

namespace vx::sys::display {

class OSChangeForwarder : public EventTemplate<OSChangeEvent>::Handler {
public:
    explicit OSChangeForwarder(EventTemplate<OSChangeEvent>::Source& target) : target_(target) {}

    void handle(const EventTemplate<OSChangeEvent>::Source*, const OSChangeEvent& event) override {
        target_.notify(event);
    }

private:
    EventTemplate<OSChangeEvent>::Source& target_;
};

} // namespace vx::sys::display

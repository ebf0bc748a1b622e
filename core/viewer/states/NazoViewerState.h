#pragma once
// A viewer's acquisition state: one object per state, which decides what device events and
// acquisition by the frame update framework do. States reach the viewer only through its
// context; all calls come from the viewer-provider thread.

#include "core/sys/errors/Exceptions.h"

#include <memory>
#include <string>

namespace vx::viewer::nazo {

class INazoViewerState {
public:
    virtual ~INazoViewerState() = default;
    virtual void monitorConnected() = 0;
    virtual void monitorDisconnected() = 0;
    virtual void nazoDisconnected() = 0;
    virtual void monitorChanged() = 0;
    virtual void acquire() = 0;
    virtual void released() = 0;
    // False only while nobody holds the viewer.
    virtual bool isAcquireBlocked() const = 0;
    virtual std::string name() const = 0;
};

// What the states do to the viewer.
class INazoViewerStateContext {
public:
    virtual ~INazoViewerStateContext() = default;
    // Destroys the calling state: nothing may touch it afterwards.
    virtual void setState(std::unique_ptr<INazoViewerState> state) = 0;
    // Takes the monitor in and announces the viewer available.
    virtual void onMonitorConnected() = 0;
    // Lets the monitor go and announces the viewer unavailable.
    virtual void onMonitorDisconnected() = 0;
    // Lets the device go; the missing-device policy decides what follows.
    virtual void onNazoDisconnected() = 0;
    // Makes the screen blanker send its blanking again.
    virtual void refreshBlanking() = 0;
    virtual bool isPersistentDisplay() = 0;
};

} // namespace vx::viewer::nazo

// A transition the current state forbids; the state is left unchanged.
class NazoViewerStateError : public vx::sys::InternalError {
public:
    explicit NazoViewerStateError(const std::string& text) : vx::sys::InternalError(text, 0) {}
    VX_EXCEPTION_COPY_OPERATIONS(NazoViewerStateError)
};

namespace vx::viewer::nazo {

// The state every viewer starts in.
std::unique_ptr<INazoViewerState> makeDisconnectedState(INazoViewerStateContext& context);

} // namespace vx::viewer::nazo

/*
 * Implements the acquisition states as small classes that answer each event with a context call, a
 * transition, both, nothing or an exception. From disconnected, acquire leads to acquired. Losing
 * the monitor there leads to releasing, a changed or returning monitor leads to changing monitor,
 * and released leads back to disconnected from every state that accepts it. A lost device takes a
 * persistent display to a waiting state of its own instead. The states carry no data besides the
 * context, so the type of the current object is the whole memory of what happened.
 */
#include "core/viewer/states/NazoViewerState.h"

namespace vx::viewer::nazo {

namespace {

// Each state holds only the context; a transition makes the next state and hands it over as
// its very last step, since that destroys the calling state.
class StateBase : public INazoViewerState {
public:
    explicit StateBase(INazoViewerStateContext& context) : context_(context) {}

protected:
    // The next state is fully built before setState runs, so a failed allocation leaves the
    // current state in place. After the call context_ is gone too, so context calls belong before
    // moveTo.
    template <class Next> void moveTo() { context_.setState(std::make_unique<Next>(context_)); }
    INazoViewerStateContext& context_;
};

const char* const reacquireWhileReleasing =
    "Someone is trying to acquire viewer while we just requested DEZ to release";

// Declared ahead because the states name each other as targets. A moveTo needs its target
// complete, which is why transitions to later classes are defined below all of them.
class DisconnectedState;
class AcquiredState;
class ReleasingState;
class ChangingMonitorState;
class PersistentDisplayDisconnectedState;

class DisconnectedState : public StateBase {
public:
    using StateBase::StateBase;
    void monitorConnected() override { context_.onMonitorConnected(); }
    void monitorDisconnected() override { context_.onMonitorDisconnected(); }
    void nazoDisconnected() override { context_.onNazoDisconnected(); }
    // With nobody holding the viewer there is nothing to wait for, so a changed monitor is simply
    // taken in again.
    void monitorChanged() override { context_.onMonitorConnected(); }
    void acquire() override;
    void released() override {
        throw NazoViewerStateError("Events arriving in wrong order - can be neglected");
    }
    bool isAcquireBlocked() const override { return false; }
    std::string name() const override { return "DisconnectedState"; }
};

class AcquiredState : public StateBase {
public:
    using StateBase::StateBase;
    // The monitor is already taken in while the viewer is held, so a repeated arrival must not
    // announce it again.
    void monitorConnected() override {}
    void monitorDisconnected() override;
    void nazoDisconnected() override;
    void monitorChanged() override;
    void acquire() override {
        throw NazoViewerStateError(
            "Acquired viewer should never be acquired again - ViewerManager prevents it!");
    }
    // The monitor is still present, so nothing is announced; compare ChangingMonitorState, which
    // has to announce it at this point.
    void released() override { moveTo<DisconnectedState>(); }
    bool isAcquireBlocked() const override { return true; }
    std::string name() const override { return "AcquiredState"; }
};

// The monitor or device is gone but the holder has not let go yet. If released comes first, the
// viewer ends up disconnected and stays announced as unavailable.
class ReleasingState : public StateBase {
public:
    using StateBase::StateBase;
    void monitorConnected() override;
    void monitorDisconnected() override { context_.onMonitorDisconnected(); }
    void nazoDisconnected() override { context_.onNazoDisconnected(); }
    void monitorChanged() override;
    void acquire() override { throw NazoViewerStateError(reacquireWhileReleasing); }
    void released() override { moveTo<DisconnectedState>(); }
    bool isAcquireBlocked() const override { return true; }
    std::string name() const override { return "ReleasingState"; }
};

// A monitor is there again, but the old holder still has the viewer. The announcement is put off
// until released, so nobody is offered a viewer that is still held.
class ChangingMonitorState : public StateBase {
public:
    using StateBase::StateBase;
    void monitorConnected() override {}
    void monitorDisconnected() override {
        context_.onMonitorDisconnected();
        moveTo<ReleasingState>();
    }
    void nazoDisconnected() override {
        context_.onNazoDisconnected();
        moveTo<ReleasingState>();
    }
    // Another change during the wait lets the monitor go once more and keeps waiting; one released
    // still ends it.
    void monitorChanged() override { context_.onMonitorDisconnected(); }
    void acquire() override { throw NazoViewerStateError(reacquireWhileReleasing); }
    void released() override {
        context_.onMonitorConnected();
        moveTo<DisconnectedState>();
    }
    bool isAcquireBlocked() const override { return true; }
    std::string name() const override { return "ChangingMonitorState"; }
};

// The device of a persistent display is missing while the holder keeps the viewer. Its return
// leads straight back to acquired, without a release or a new acquire.
class PersistentDisplayDisconnectedState : public StateBase {
public:
    using StateBase::StateBase;
    void monitorConnected() override {
        // The returning device has to be sent its blanking again, and this must happen before
        // moveTo destroys the state.
        context_.refreshBlanking();
        moveTo<AcquiredState>();
    }
    void monitorDisconnected() override {
        throw NazoViewerStateError("Disconnected persistent display cannot be released");
    }
    void nazoDisconnected() override {
        throw NazoViewerStateError("Disconnected persistent display cannot be disconnected again");
    }
    void monitorChanged() override {
        throw NazoViewerStateError("Disconnected persistent display cannot change monitor");
    }
    void acquire() override {
        throw NazoViewerStateError("Disconnected persistent display cannot be acquired");
    }
    void released() override { moveTo<DisconnectedState>(); }
    bool isAcquireBlocked() const override { return true; }
    std::string name() const override { return "PersistentDisplayDisconnectedState"; }
};

void DisconnectedState::acquire() {
    moveTo<AcquiredState>();
}

void AcquiredState::monitorDisconnected() {
    context_.onMonitorDisconnected();
    moveTo<ReleasingState>();
}

void AcquiredState::nazoDisconnected() {
    context_.onNazoDisconnected();
    // Both branches follow the same onNazoDisconnected call; the answer only selects whether to
    // wait for the device or for the holder's release.
    if (context_.isPersistentDisplay())
        moveTo<PersistentDisplayDisconnectedState>();
    else
        moveTo<ReleasingState>();
}

void AcquiredState::monitorChanged() {
    context_.onMonitorDisconnected();
    moveTo<ChangingMonitorState>();
}

void ReleasingState::monitorConnected() {
    moveTo<ChangingMonitorState>();
}

void ReleasingState::monitorChanged() {
    moveTo<ChangingMonitorState>();
}

} // namespace

std::unique_ptr<INazoViewerState> makeDisconnectedState(INazoViewerStateContext& context) {
    return std::make_unique<DisconnectedState>(context);
}

} // namespace vx::viewer::nazo

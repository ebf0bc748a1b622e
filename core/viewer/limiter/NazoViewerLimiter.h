#pragma once
// Caps how many viewers the frame update framework holds at once and remembers, oldest first,
// the viewers refused because of the cap, so that each is offered again when a slot frees up.
// Used on the viewer-provider thread only; no lock of its own.

#include <cstdint>
#include <deque>

namespace vx::viewer::nazo {

class INazoViewer;

class NazoViewerLimiter {
public:
    explicit NazoViewerLimiter(std::int32_t limit) : limit_(limit) {}
    virtual ~NazoViewerLimiter() = default;

    bool canAcquire() const { return count_ < limit_; }
    // Both stay within 0 and the limit.
    void acquireSlot();
    void releaseSlot();
    // Appends a viewer once; null is ignored. The limiter does not own the viewers.
    void addWaiting(INazoViewer* viewer);
    void removeWaiting(INazoViewer* viewer);
    // The oldest refused viewer, taken off the list; null when none waits.
    INazoViewer* takeNextWaiting();

private:
    // The tests' view of the slots taken.
    friend struct NazoViewerLimiterTestAccess;

    std::int32_t limit_;
    std::int32_t count_ = 0;
    std::deque<INazoViewer*> waiting_;
};

} // namespace vx::viewer::nazo

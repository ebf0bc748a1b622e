#include "core/sys/engines/AbandonedEngines.h"

#include "core/sys/threads/CriticalSection.h"

#include <vector>

namespace vx::sys {

namespace {

struct AbandonedEngines {
    CriticalSection lock;
    std::vector<Thread*> engines;
};

// Never destroyed: the engines outlive every static object.
AbandonedEngines& abandoned() {
    static AbandonedEngines* const list = new AbandonedEngines;
    return *list;
}

} // namespace

void keepAbandonedEngine(Thread* engine) {
    AbandonedEngines& list = abandoned();
    ScopedLock hold(list.lock);
    list.engines.push_back(engine);
}

} // namespace vx::sys

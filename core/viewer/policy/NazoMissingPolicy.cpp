/*
 * Passes a lost device on to the viewer's callback; an empty one is skipped, as calling it would
 * throw std::bad_function_call.
 */
#include "core/viewer/policy/NazoMissingPolicy.h"

namespace vx::viewer::nazo {

void DefaultNazoMissingPolicy::onNazoMissing() {
    if (onMissing_)
        onMissing_();
}

} // namespace vx::viewer::nazo

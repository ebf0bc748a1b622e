/*
 * Copies the model table into lookup sets once, then answers from them and from the codes it has
 * been asked about.
 */
#include "core/device/stack/SkuChecker.h"

#include "core/device/stack/ModelTable.h"

namespace vx::nazo::vx3::device {

DefaultSkuChecker::DefaultSkuChecker() {
    for (const AdapterModel& model : adapterModels()) {
        supported_.insert(model.productCode);
        // Each pair once, under its lower code.
        if (model.partner && model.productCode < *model.partner)
            pairs_.emplace(model.productCode, *model.partner);
    }
}

bool DefaultSkuChecker::isSupported(std::uint32_t productCode) {
    return supported_.count(productCode) != 0;
}

bool DefaultSkuChecker::partnerSeen(std::uint32_t productCode) {
    // Recorded before the lookup, so the first half of a pair gets false but lets the second pass:
    // 0x2004 alone fails, then 0x2005 succeeds.
    seen_.insert(productCode);
    for (const auto& [first, second] : pairs_) {
        if (first == productCode)
            return seen_.count(second) != 0;
        if (second == productCode)
            return seen_.count(first) != 0;
    }
    return true;
}

} // namespace vx::nazo::vx3::device

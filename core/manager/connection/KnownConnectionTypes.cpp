#include "core/manager/connection/KnownConnectionTypes.h"

#include "core/manager/connection/NullConnectionType.h"

#include <array>

namespace vx::nazo {

namespace {
template <class T> std::unique_ptr<ConnectionType> makeConnectionType() {
    return std::make_unique<T>();
}
std::unique_ptr<ConnectionType> noConnectionTypeInThisCore() {
    return nullptr;
}
} // namespace

std::vector<ConnectionTypeCreator> knownConnectionTypes() {
    std::vector<ConnectionTypeCreator> table;
    table.push_back({noConnectionTypeInThisCore, "IP", true});
    table.push_back({noConnectionTypeInThisCore, "IPAD", false});
    table.push_back({makeConnectionType<NullVX3ConnectionType>, "VX3IP", true});
    table.push_back({noConnectionTypeInThisCore, "USB", true});
    table.push_back({noConnectionTypeInThisCore, "FILE", true});
    table.push_back({noConnectionTypeInThisCore, "FILEX", true});
    table.push_back({noConnectionTypeInThisCore, "CAPTURE", true});
    table.push_back({noConnectionTypeInThisCore, "PIPE", true});
    table.push_back({noConnectionTypeInThisCore, "PIPEVX3", true});
    table.push_back({makeConnectionType<NullConnectionType>, "NULL", true});
    table.push_back({makeConnectionType<NullVX3ConnectionType>, "NULLVX3", true});
    table.push_back({makeConnectionType<NullVX3ConnectionType>, "NULLUSB", true});
    return table;
}

bool isGuardedConnectionType(const std::string& keyword) {
    static const std::array<const char*, 5> guarded = {"FILE", "FILEX", "CAPTURE", "PIPE",
                                                       "PIPEVX3"};
    for (const char* candidate : guarded)
        if (keyword == candidate)
            return true;
    return false;
}

} // namespace vx::nazo

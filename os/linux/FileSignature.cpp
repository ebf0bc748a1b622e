/*
 * Ignores its argument and reports TrustNoSignature for every call.
 */
#include "os/FileSignature.h"

namespace vx::os {

std::uint32_t verifyFileSignature(const std::string&) {
    return TrustNoSignature;
}

} // namespace vx::os

#pragma once
// Processor faults and other platform exceptions, named by their structured-exception codes.

#include "core/sys/errors/Exceptions.h"

#include <cstdint>
#include <string>

namespace vx::sys {

// The name of a structured-exception code ("Access Violation" for 0xC0000005, ...), "Unknown"
// for a code without one.
std::string structuredExceptionName(std::uint32_t code);

// A platform exception described as "Structured Exception " + the code in 8 upper-case
// hexadecimal digits + " " + its name.
class StructuredException : public SystemException {
public:
    explicit StructuredException(std::uint32_t code);

    std::string text() const override { return text_; }
    std::uint32_t getCode() const { return code_; }

private:
    std::uint32_t code_;
    std::string text_;
};

} // namespace vx::sys

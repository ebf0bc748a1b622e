#pragma once
// The failures of the desktop code, by message code: 0x50002 no primary display, 0x50003 the
// VGA fallback device is present, 0x50006 a restart is needed after committing display settings.

#include "core/sys/errors/Exceptions.h"

#include <cstdint>

namespace vx::sys::desktop {

inline constexpr std::uint32_t NoPrimaryCode = 0x50002;
inline constexpr std::uint32_t VgaSaveCode = 0x50003;
inline constexpr std::uint32_t RestartNeededCode = 0x50006;

class NoPrimaryException : public MessageException {
public:
    NoPrimaryException() : MessageException(NoPrimaryCode) {}
    VX_EXCEPTION_COPY_OPERATIONS(NoPrimaryException)
};

class UnavailableException : public MessageException {
public:
    explicit UnavailableException(std::uint32_t messageId) : MessageException(messageId) {}
    VX_EXCEPTION_COPY_OPERATIONS(UnavailableException)
};

class VgaSaveException : public UnavailableException {
public:
    VgaSaveException() : UnavailableException(VgaSaveCode) {}
    VX_EXCEPTION_COPY_OPERATIONS(VgaSaveException)
};

} // namespace vx::sys::desktop

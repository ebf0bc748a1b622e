#pragma once
// Numeric settings of the kernel-mode display driver, written into its device key while the
// driver is installed.

#include "setup/support/registry/RegistryKeyFactory.h"

#include <cstdint>
#include <exception>
#include <string>

namespace vx::sys::win32::settings {

class KmdSettingsWriter {
public:
    // Callers catch the base; the kinds only tell why.
    class Exception : public std::exception {
    public:
        const char* what() const noexcept override { return "driver setting not written"; }
    };
    class NotFoundException : public Exception {
    public:
        const char* what() const noexcept override { return "driver device key not found"; }
    };
    class CannotWriteException : public Exception {};

    // NotFoundException when the driver's device key does not exist.
    KmdSettingsWriter();

    // REG_DWORD values, created or overwritten; CannotWriteException when the key cannot be
    // opened or the value not written.
    void setAddSources(std::uint32_t number) const;
    void setForceBasicModeVideo(std::uint32_t number) const;

private:
    void write(const std::wstring& valueName, std::uint32_t number) const;

    registry::WideRegistryKeyFactory factory_;
    std::wstring keyPath_;
};

} // namespace vx::sys::win32::settings

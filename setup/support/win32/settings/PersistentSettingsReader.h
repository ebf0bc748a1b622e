#pragma once
// The settings kept for one functionality under HKLM\Software\Vextrel.Persist, which an
// installation carries over into the live settings.

#include "setup/support/registry/RegistryKeyFactory.h"

#include <exception>
#include <string>

namespace vx::sys::win32::settings {

class PersistentSettingsReader {
public:
    class Exception : public std::exception {
    public:
        const char* what() const noexcept override { return "persisted setting not read"; }
    };
    class UnknownFunctionalityException : public Exception {
    public:
        const char* what() const noexcept override { return "unknown functionality"; }
    };
    class SettingsNotFoundException : public Exception {
    public:
        const char* what() const noexcept override { return "no persisted settings"; }
    };
    class NotFoundException : public Exception {
    public:
        const char* what() const noexcept override { return "persisted value missing"; }
    };
    class NotReadableException : public Exception {
    public:
        const char* what() const noexcept override { return "persisted value not readable"; }
    };

    // Functionalities: 0 video, 1 audio, 2 ethernet, 3 pnp, 4 persistentDisplays, 5 power.
    explicit PersistentSettingsReader(int functionality);

    // The text value of that name.
    std::wstring read(const std::wstring& valueName) const;

private:
    registry::WideRegistryKeyFactory factory_;
    registry::WideRegistryKey key_;
};

} // namespace vx::sys::win32::settings

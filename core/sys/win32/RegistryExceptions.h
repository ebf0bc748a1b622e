#pragma once
// What the registry key reader throws. Each carries only the Win32 error code; none keeps its
// class through clone or raise, which give a plain SystemErrorCodeException with the same code.

#include "core/sys/errors/Exceptions.h"

namespace vx::sys::win32::registry {

class RegistryException : public SystemErrorCodeException {
public:
    using SystemErrorCodeException::SystemErrorCodeException;
};

// Opening a key failed with error 2.
class KeyDoesNotExistException : public RegistryException {
public:
    using RegistryException::RegistryException;
};

// Opening a key failed with error 5.
class AccessDeniedException : public RegistryException {
public:
    using RegistryException::RegistryException;
};

// Opening a key (or the per-user classes root) failed with any other error.
class CannotOpenKeyException : public RegistryException {
public:
    using RegistryException::RegistryException;
};

// A key handle could not be re-opened.
class InvalidHandleException : public RegistryException {
public:
    using RegistryException::RegistryException;
};

// A key name could not be resolved (error 3).
class InvalidKeyNameException : public RegistryException {
public:
    using RegistryException::RegistryException;
};

// A value could not be queried or read, or a 32-bit value had the wrong size (error 1359).
class CannotReadValueException : public RegistryException {
public:
    using RegistryException::RegistryException;
};

} // namespace vx::sys::win32::registry

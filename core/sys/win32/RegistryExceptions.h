#pragma once
// What the registry key classes throw. Each carries only the Win32 error code. The classes of
// the read-only reader keep no class of their own through clone or raise, which give a plain
// SystemErrorCodeException with the same code; those of writing, listing, deleting and copying
// keep theirs.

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

#define VX_REGISTRY_EXCEPTION(Class)                                                               \
    class Class : public RegistryException {                                                       \
    public:                                                                                        \
        using RegistryException::RegistryException;                                                \
        VX_EXCEPTION_COPY_OPERATIONS(Class)                                                        \
    }

// A key could not be created.
VX_REGISTRY_EXCEPTION(CannotCreateKeyException);
// A key could not be copied into another.
VX_REGISTRY_EXCEPTION(CannotCopyKeyException);
// A key could not be deleted (it still has subkeys, or the system refused).
VX_REGISTRY_EXCEPTION(CannotDeleteKeyException);
// A value could not be deleted.
VX_REGISTRY_EXCEPTION(CannotDeleteValueException);
// The subkeys or values of a key could not be listed.
VX_REGISTRY_EXCEPTION(CannotEnumerateKeyException);
// A value could not be written, or the written key could not be flushed.
VX_REGISTRY_EXCEPTION(CannotWriteValueException);

#undef VX_REGISTRY_EXCEPTION

} // namespace vx::sys::win32::registry

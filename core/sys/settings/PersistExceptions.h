#pragma once
// What the persistent settings tree throws. The exceptions carry no data; their texts are fixed.

#include <exception>

namespace vx::sys {

class PersistException : public std::exception {
public:
    const char* what() const noexcept override = 0;
};

class PersistNotFound : public PersistException {
public:
    const char* what() const noexcept override { return "Persistent value not found"; }
};

class PersistBadLeaf : public PersistException {
public:
    const char* what() const noexcept override { return "Persistent name is not a leaf"; }
};

class PersistBadAccess : public PersistException {
public:
    const char* what() const noexcept override { return "Persistent access failure"; }
};

class PersistBadFlags : public PersistException {
public:
    const char* what() const noexcept override { return "PersistFlags not valid for operation"; }
};

} // namespace vx::sys

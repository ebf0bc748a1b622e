#pragma once
// One step of a change to the installed products, run in a fixed order with the others of its
// list (setup/app/products/OperationList.h), on the installer's main thread.

#include "core/sys/logger/Logged.h"

#include <cstdint>
#include <string>

namespace vx::tk::installer {

class InstallerOperation {
public:
    virtual ~InstallerOperation() = default;
    InstallerOperation(const InstallerOperation&) = delete;
    InstallerOperation& operator=(const InstallerOperation&) = delete;

    // doExecute; a std::exception out of it is logged (type and text) and gives false. The
    // core library's registry exceptions, which are no std::exception, pass through.
    bool execute(bool wait);

    std::int32_t type() const { return type_; }
    std::string name() const { return name_; }

protected:
    InstallerOperation(std::int32_t type, std::string name) : type_(type), name_(std::move(name)) {}
    // wait: whether a program the operation starts is waited for (only the msiexec removal
    // reads it).
    virtual bool doExecute(bool wait) = 0;
    void setName(std::string name) { name_ = std::move(name); }

private:
    std::int32_t type_;
    std::string name_;
};

} // namespace vx::tk::installer

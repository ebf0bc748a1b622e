#pragma once
// The installer operations: count products up and down, install and remove a cabinet product,
// remove a Windows Installer product with msiexec, and hide one's record.

#include "setup/app/products/CommandRunner.h"
#include "setup/app/products/InstallerOperation.h"

#include <string>

namespace vx::tk::installer {

// "ProductCount" + 1 (created as 1 when the Products key has no such value); false when the
// Products key cannot be opened, which is never created here, or the count would wrap.
class OperationIncrementCounter final : public InstallerOperation {
public:
    OperationIncrementCounter() : InstallerOperation(0, std::string()) {}

private:
    bool doExecute(bool wait) override;
};

// "ProductCount" - 1. A count of 0 (or none) is reported as an assertion failure, left as it
// is, and fails the operation: the records and the count disagree.
class OperationDecrementCounter final : public InstallerOperation {
public:
    OperationDecrementCounter() : InstallerOperation(1, std::string()) {}

private:
    bool doExecute(bool wait) override;
};

class OperationInstallCabProduct final : public InstallerOperation {
public:
    OperationInstallCabProduct(std::wstring cabinetPath, std::wstring targetFolder,
                               const std::string& productCode,
                               CommandRunner& runner = systemCommandRunner());

private:
    bool doExecute(bool wait) override;

    std::wstring targetFolder_;
    std::wstring cabinetPath_;
    CommandRunner& runner_;
};

class OperationUninstallCabProduct final : public InstallerOperation {
public:
    explicit OperationUninstallCabProduct(const std::string& productCode,
                                          CommandRunner& runner = systemCommandRunner());

private:
    bool doExecute(bool wait) override;

    CommandRunner& runner_;
};

// Named by the option tags of its flags ("<packageOnly>", "<silent>", "<suppressReboot>", each
// only when set, in this order) followed by the product code. Stores msiexec's exit code (0 when
// not waited for) as "CoreResult" under the volatile HKLM\SOFTWARE\VextrelUninstall of the
// native view. A product code that is no braced GUID never reaches the command line.
class OperationUninstallMsi final : public InstallerOperation {
public:
    OperationUninstallMsi(const std::string& productCode, bool silent, bool suppressReboot,
                          bool packageOnly, CommandRunner& runner = systemCommandRunner());

    void setSuppressReboot(bool suppressReboot);
    bool silent() const { return silent_; }
    bool suppressReboot() const { return suppressReboot_; }
    bool packageOnly() const { return packageOnly_; }

private:
    bool doExecute(bool wait) override;
    std::string optionTags() const;

    bool silent_;
    bool suppressReboot_;
    bool packageOnly_;
    std::string productCode_;
    CommandRunner& runner_;
};

// Moves the product's record out of Products (into an empty key OldMsiProducts\<code>, its
// "ProductDir" dropped), then hides its entry in the list of installed programs.
class OperationHideMsiEntry final : public InstallerOperation {
public:
    explicit OperationHideMsiEntry(const std::string& productCode)
        : InstallerOperation(6, productCode) {}

private:
    bool doExecute(bool wait) override;
};

} // namespace vx::tk::installer

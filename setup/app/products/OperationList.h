#pragma once
// An ordered list of owned installer operations, run in order up to the first that fails.

#include "setup/app/products/CommandRunner.h"
#include "setup/app/products/InstallerOperation.h"

#include <memory>
#include <string>
#include <vector>

namespace vx::tk::installer {

class OperationList {
public:
    // The runner is used by the operations the adders make; it must outlive the list.
    explicit OperationList(CommandRunner& runner = systemCommandRunner()) : runner_(&runner) {}

    void addHideMsiEntry(const std::string& productCode);
    void addUninstallCabProduct(const std::string& productCode);
    void addDecrementCounter();
    void addIncrementCounter();
    void addInstallCabProduct(const std::wstring& cabinetPath, const std::wstring& text,
                              const std::string& productCode);
    void addUninstallMsi(const std::string& productCode, bool silent, bool suppressReboot,
                         bool packageOnly);
    void add(std::unique_ptr<InstallerOperation> operation);

    // The last operation gets lastStep as its wait flag, every other one true. False at the
    // first operation that fails, whose successors are not run; nothing run is undone.
    bool run(bool lastStep);

    const std::vector<std::unique_ptr<InstallerOperation>>& operations() const {
        return operations_;
    }

private:
    CommandRunner* runner_;
    std::vector<std::unique_ptr<InstallerOperation>> operations_;
};

} // namespace vx::tk::installer

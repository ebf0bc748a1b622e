/*
 * Collects installer operations and runs them in the order in which they were added. The adders
 * build the concrete operation and hand it to add, which takes ownership; those that install or
 * remove a product also get the list's shared command runner. Running does not empty the list, so
 * a second run starts again from the first operation.
 */
#include "setup/app/products/OperationList.h"

#include "setup/app/products/InstallerOperations.h"

namespace vx::tk::installer {

void OperationList::addHideMsiEntry(const std::string& productCode) {
    add(std::make_unique<OperationHideMsiEntry>(productCode));
}

void OperationList::addUninstallCabProduct(const std::string& productCode) {
    add(std::make_unique<OperationUninstallCabProduct>(productCode, *runner_));
}

void OperationList::addDecrementCounter() {
    add(std::make_unique<OperationDecrementCounter>());
}

void OperationList::addIncrementCounter() {
    add(std::make_unique<OperationIncrementCounter>());
}

void OperationList::addInstallCabProduct(const std::wstring& cabinetPath, const std::wstring& text,
                                         const std::string& productCode) {
    add(std::make_unique<OperationInstallCabProduct>(cabinetPath, text, productCode, *runner_));
}

void OperationList::addUninstallMsi(const std::string& productCode, bool silent,
                                    bool suppressReboot, bool packageOnly) {
    add(std::make_unique<OperationUninstallMsi>(productCode, silent, suppressReboot, packageOnly,
                                                *runner_));
}

void OperationList::add(std::unique_ptr<InstallerOperation> operation) {
    operations_.push_back(std::move(operation));
}

bool OperationList::run(bool lastStep) {
    for (std::size_t index = 0; index < operations_.size(); ++index) {
        // With three operations and lastStep false, the wait flags are true, true, false. An empty
        // list never gets here and counts as success.
        const bool wait = index + 1 == operations_.size() ? lastStep : true;
        if (!operations_[index]->execute(wait))
            return false;
    }
    return true;
}

} // namespace vx::tk::installer

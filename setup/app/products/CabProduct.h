#pragma once
// A product delivered as a cabinet: products folder\<code>.cab, extracted for as long as the
// object lives into products folder\<code>, whose registry scripts install or remove it.

#include "setup/app/products/CommandRunner.h"

#include <stdexcept>
#include <string>

namespace vx::tk::installer {

// <core software folder>\Products, the core software folder from "ConfigRoot" under
// HKLM\Software\Vextrel (the default folder when it cannot be read, logged).
std::wstring productsFolder();

class Product {
public:
    class Exception : public std::runtime_error {
    public:
        // "<message> (<detail>)".
        Exception(const std::string& message, const std::string& detail);
    };

    // Extracts the cabinet of the product code. The code names files and folders, so anything
    // but a braced GUID is refused (Exception) before a path is made of it.
    Product(const std::string& productCode, CommandRunner& runner);
    // Moves an absolute cabinet path to <folder>\<code>.cab first, where a relative one is
    // expected already, and extracts it there. The folder is the target folder, or the products
    // folder when that is empty: a product kept elsewhere is kept there whole.
    Product(const std::wstring& deliveredCabinet, const std::string& productCode,
            const std::wstring& targetFolder, CommandRunner& runner);
    // Removes the extracted folder; a failure is logged only.
    ~Product();
    Product(const Product&) = delete;
    Product& operator=(const Product&) = delete;

    // "ImportSettings.reg", then "AddProduct.reg".
    void install();
    // "RemoveProduct.reg", then the cabinet is deleted (std::runtime_error when it cannot be).
    void uninstall();

    const std::wstring& code() const { return code_; }
    const std::wstring& directory() const { return directory_; }

private:
    void extract();
    // REG IMPORT of the script in the extracted folder (into the native view under WOW64);
    // std::runtime_error when REG cannot start or rejects the script, so that a product whose
    // records were not written is never counted as installed.
    void runScript(const std::wstring& fileName);
    std::wstring cabinetPath() const;

    CommandRunner& runner_;
    std::wstring code_;
    std::wstring folder_;
    std::wstring directory_;
};

} // namespace vx::tk::installer

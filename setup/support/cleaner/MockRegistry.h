#pragma once
// The minimal record of the maker's core and products that the uninstallers of earlier products
// expect to find: "HKLM\Software\Vextrel\Core" with "GUID" = "0" and
// "HKLM\Software\Vextrel\Products" with "ProductCount" = 1 (a number), present for the life of
// the object, which spans one uninstall.
//
// Only what the mock added goes again: the keys it created, with everything in them, and the two
// values it wrote, which get back their earlier data (or go, when there was none). The maker's
// key often holds more (the products folder, option groups, backups of the old driver's settings)
// and all of it stays. Registry failures end the set-up or the tidying quietly, after a log line.

#include "core/sys/logger/Logged.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::tk::cleaner {

inline constexpr const wchar_t* MockRootPath = L"HKLM\\Software\\Vextrel";
inline constexpr const wchar_t* MockCorePath = L"HKLM\\Software\\Vextrel\\Core";
inline constexpr const wchar_t* MockProductsPath = L"HKLM\\Software\\Vextrel\\Products";

class MockRegistry : public sys::Logger::Logged {
public:
    MockRegistry();
    ~MockRegistry() override;
    MockRegistry(const MockRegistry&) = delete;
    MockRegistry& operator=(const MockRegistry&) = delete;

private:
    // One value as it was before the mock wrote it.
    struct SavedValue {
        std::wstring keyPath;
        std::wstring name;
        bool existed = false;
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
    };

    void ensureKey(const std::wstring& path);
    void saveValue(const std::wstring& keyPath, const std::wstring& name);
    void restoreValue(const SavedValue& saved) const;
    bool createdByMock(const std::wstring& path) const;

    std::vector<std::wstring> createdKeys_;
    std::vector<SavedValue> savedValues_;
};

} // namespace vx::tk::cleaner

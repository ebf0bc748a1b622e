/*
 * Looks up installed products by upgrade code and reads their properties. Both functions return
 * the system's error code and change their output only on ERROR_SUCCESS; a caller counts index up
 * from zero until the code says there are no more.
 */
#include "os/WindowsInstaller.h"

#include <windows.h>

#include <msi.h>

#include <vector>

namespace vx::os::msi {

std::uint32_t enumRelatedProducts(const std::wstring& upgradeCode, std::uint32_t index,
                                  std::wstring& productCode) {
    // A product code has 38 characters with its braces, plus the terminating zero.
    wchar_t buffer[39] = {};
    const UINT result = ::MsiEnumRelatedProductsW(upgradeCode.c_str(), 0, index, buffer);
    if (result == ERROR_SUCCESS)
        productCode = buffer;
    return result;
}

std::uint32_t productInfo(const std::wstring& productCode, const std::wstring& property,
                          std::wstring& value) {
    std::vector<wchar_t> buffer(14);
    for (;;) {
        DWORD length = static_cast<DWORD>(buffer.size());
        const UINT result =
            ::MsiGetProductInfoW(productCode.c_str(), property.c_str(), buffer.data(), &length);
        // The length comes back without the terminating zero: a value of 20 characters gives 20,
        // and the buffer grows from 14 to 21.
        if (result == ERROR_MORE_DATA && length + 1 > buffer.size()) {
            buffer.resize(length + 1);
            continue;
        }
        if (result == ERROR_SUCCESS)
            value.assign(buffer.data(), length);
        return result;
    }
}

} // namespace vx::os::msi

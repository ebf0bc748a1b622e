/*
 * Sets one number or text in an existing key; both public functions pass through one template,
 * where the content's type is the only difference.
 */
#include "setup/support/registry/RegistryWrites.h"

#include "setup/support/registry/RegistryKeyFactory.h"
#include "setup/support/win32/SystemFacts.h"

namespace vx::sys::win32::registry {

namespace {

template <class Content>
void writeValue(const std::wstring& path, const std::wstring& name, const Content& content) {
    // The view bits join the access mask, so each key opened through this factory lies in the same
    // registry view.
    const WideRegistryKeyFactory factory(WideRegistryKey::DefaultAccess | nativeRegistryViewFlag());
    const WideRegistryKey key = factory.open(path);
    if (key.hasValue(name))
        key.value(name).set(content);
    else
        factory.open(path).createValue(name, content);
}

} // namespace

void writeDwordValue(const std::wstring& path, const std::wstring& name, std::uint32_t number) {
    writeValue(path, name, number);
}

void writeStringValue(const std::wstring& path, const std::wstring& name,
                      const std::wstring& text) {
    writeValue(path, name, text);
}

} // namespace vx::sys::win32::registry

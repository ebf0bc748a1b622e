/*
 * Puts the mock's keys and values into the registry for as long as the object lives and takes them
 * back in the destructor. The constructor notes its steps in createdKeys_ and savedValues_, and
 * the destructor works from these two lists alone, backwards. They hold only what was reached, so
 * a set-up that broke off half-way is tidied by the same path.
 */
#include "setup/support/cleaner/MockRegistry.h"

#include "core/sys/text/StringUtils.h"
#include "setup/support/cleaner/UninstallEntries.h"
#include "setup/support/registry/RegistryWrites.h"

#include <algorithm>

namespace vx::tk::cleaner {

namespace {

using sys::win32::registry::RegistryException;
using sys::win32::registry::WideRegistryKeyFactory;

} // namespace

MockRegistry::MockRegistry() : Logged("MockRegistry") {
    // Caught here so that construction completes: the destructor of an object whose constructor
    // throws never runs, and keys already made would stay.
    try {
        // The parent comes first so that it gets its own entry when it is new; made along with a
        // child, it would be missing from createdKeys_ and stay behind.
        ensureKey(MockRootPath);
        ensureKey(MockCorePath);
        ensureKey(MockProductsPath);
        // Saved before the write, otherwise the mock's own "0" would be taken for the earlier
        // data.
        saveValue(MockCorePath, L"GUID");
        sys::win32::registry::writeStringValue(MockCorePath, L"GUID", L"0");
        saveValue(MockProductsPath, L"ProductCount");
        sys::win32::registry::writeDwordValue(MockProductsPath, L"ProductCount", 1);
    } catch (const RegistryException& failure) {
        VX_LOG(sys::Logger::Warn) << "the mock registry is incomplete: "
                                  << sys::toNarrow(failure.message());
    }
}

MockRegistry::~MockRegistry() {
    // Values first, in reverse order, so that a value whose key goes anyway is not rewritten.
    for (auto saved = savedValues_.rbegin(); saved != savedValues_.rend(); ++saved) {
        if (!createdByMock(saved->keyPath))
            restoreValue(*saved);
    }
    const WideRegistryKeyFactory factory(cleanerKeyAccess());
    for (auto path = createdKeys_.rbegin(); path != createdKeys_.rend(); ++path) {
        // Each key has its own try: one failure leaves the other keys their turn, and a registry
        // exception must not leave a destructor.
        try {
            if (factory.exists(*path))
                factory.open(*path).deleteKeyTree(nullptr);
        } catch (const RegistryException& failure) {
            VX_LOG(sys::Logger::Warn) << "the mock key " << sys::toNarrow(*path)
                                      << " stays: " << sys::toNarrow(failure.message());
        }
    }
}

void MockRegistry::ensureKey(const std::wstring& path) {
    // Whether the key is new is the creation's own answer: a key that could not be opened, or
    // that another program made meanwhile, is not the mock's to delete.
    bool created = false;
    WideRegistryKeyFactory(cleanerKeyAccess()).create(path, &created);
    if (created)
        createdKeys_.push_back(path);
}

bool MockRegistry::createdByMock(const std::wstring& path) const {
    return std::any_of(createdKeys_.begin(), createdKeys_.end(), [&](const std::wstring& created) {
        // The added separator compares whole key names: with HKLM\Software\Vextrel created, its
        // subkey Core matches but HKLM\Software\VextrelX does not.
        return path == created || path.rfind(created + L"\\", 0) == 0;
    });
}

void MockRegistry::saveValue(const std::wstring& keyPath, const std::wstring& name) {
    SavedValue saved;
    saved.keyPath = keyPath;
    saved.name = name;
    const auto key = WideRegistryKeyFactory(cleanerKeyAccess()).open(keyPath);
    std::uint32_t size = 0;
    // The first query asks only for type and size, the second fetches the data. A value that is
    // not there is recorded too, with existed false, which tells restoreValue to delete it.
    if (os::registry::queryValueWide(key.getHandle(), name, &saved.type, nullptr, &size) == 0) {
        saved.data.resize(size);
        if (os::registry::queryValueWide(key.getHandle(), name, &saved.type, saved.data.data(),
                                         &size) == 0) {
            saved.data.resize(size);
            saved.existed = true;
        }
    }
    savedValues_.push_back(std::move(saved));
}

void MockRegistry::restoreValue(const SavedValue& saved) const {
    try {
        const auto key = WideRegistryKeyFactory(cleanerKeyAccess()).open(saved.keyPath);
        const std::uint32_t error =
            saved.existed
                ? os::registry::setValueWide(key.getHandle(), saved.name, saved.type,
                                             saved.data.data(),
                                             static_cast<std::uint32_t>(saved.data.size()))
                : os::registry::deleteValueWide(key.getHandle(), saved.name);
        // A value that did not exist before and is already gone is in its earlier state, so that
        // is no failure.
        if (error != 0 && !(error == os::ErrorFileNotFound && !saved.existed)) {
            VX_LOG(sys::Logger::Warn)
                << "the value " << sys::toNarrow(saved.name) << " of "
                << sys::toNarrow(saved.keyPath) << " was not put back: error " << error;
        }
    } catch (const RegistryException& failure) {
        VX_LOG(sys::Logger::Warn) << "the value " << sys::toNarrow(saved.name) << " of "
                                  << sys::toNarrow(saved.keyPath)
                                  << " was not put back: " << sys::toNarrow(failure.message());
    }
}

} // namespace vx::tk::cleaner

// The stored display configurations (registry texts anyone with the rights may edit): a source
// configuration with its display group loaded from the input, and the names that become
// registry keys or device paths.
//
// Input: one "name=value" a line; a name starting "D:" is a value of the group
// "DisplayConfiguration".

#include "core/entry/director/ConfigurationKey.h"
#include "core/entry/director/DataStoreManager.h"
#include "core/entry/director/SourceConfiguration.h"
#include "core/sys/fuzz/FuzzSupport.h"

#include <cstdlib>

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sys::fuzz::prepareInput();
    sys::fuzz::MemoryDataStore store;
    sys::fuzz::MemoryDataStore* display =
        static_cast<sys::fuzz::MemoryDataStore*>(store.child("DisplayConfiguration", true));
    for (const std::string& line : sys::fuzz::piecesOf(sys::fuzz::textOf(data, size))) {
        const std::string key = tk::vxm::configurationKeyText(line);
        if (key.find('\\') != std::string::npos || key.size() > 255)
            std::abort();
        std::string path;
        std::int32_t index = 0;
        tk::posixvxm::splitNazoId(line, path, index);
        if (index < -1)
            std::abort();
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (name.rfind("D:", 0) == 0)
            display->seed(name.substr(2), value);
        else
            store.seed(name, value);
    }

    tk::posixvxm::SourceConfiguration loaded;
    try {
        loaded.load(store);
    } catch (const dez::ConfigurationLoadError&) {
        return 0;
    }
    // What was accepted saves and loads again unchanged.
    sys::fuzz::MemoryDataStore saved;
    loaded.save(saved);
    tk::posixvxm::SourceConfiguration again;
    try {
        again.load(saved);
    } catch (const dez::ConfigurationLoadError&) {
        std::abort();
    }
    if (again.displayConfiguration()->checksum() != loaded.displayConfiguration()->checksum())
        std::abort();
    return 0;
}

// Display identifiers, connection names and device description blocks, all of which reach the
// device manager from outside (settings, notifications, the viewers' stored identifiers, the
// adapters themselves). The input is read as each of the texts and as a description block.
#include "core/manager/connection/ConnectionName.h"
#include "core/manager/connection/KnownConnectionTypes.h"
#include "core/manager/nazo/AdapterInfo.h"
#include "core/manager/nazo/NazoId.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/fuzz/FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vx::nazo;
    vx::sys::fuzz::prepareInput();
    const std::string text(vx::sys::fuzz::textOf(data, size));

    const NazoId id = NazoId::fromString(text);
    // Whatever was read must read back as itself.
    if (NazoId::fromString(id.toString()) != id)
        std::abort();

    static const std::vector<ConnectionTypeCreator> table = knownConnectionTypes();
    for (const ConnectionTypeCreator& creator : table) {
        ConnectionAddress address;
        if (matchConnectionName(text, creator.keyword, address) &&
            address.address.size() >= text.size())
            std::abort();
    }

    try {
        const AdapterInfo info =
            adapterInfoFromDescription(std::vector<std::uint8_t>(data, data + size), text);
        if (size < AdapterInfo::DescriptionSize || info.statusText().empty())
            std::abort();
    } catch (const vx::sys::ErrorCodeException& error) {
        if (size >= AdapterInfo::DescriptionSize || error.getCode() != 7)
            std::abort();
    }
    return 0;
}

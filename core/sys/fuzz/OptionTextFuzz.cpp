// The option texts: each value kind parsing its command-line arguments and loading its stored
// text, and a map of options loading a group of stored values.

#include "core/sys/fuzz/FuzzSupport.h"
#include "core/sys/option/GuidOption.h"
#include "core/sys/option/Map.h"
#include "core/sys/option/ValueOptions.h"

#include <cstdlib>

using namespace vx::sys;

namespace {

// Parses the arguments as given on a command line after the option's switch, then loads the
// first piece as the option's stored text.
void exercise(option::Option& option, const std::vector<const char*>& args,
              const std::string& stored) {
    auto count = static_cast<std::int32_t>(args.size());
    option.parseArgs(count, args.data());
    // An option consumes at most the arguments it was given.
    if (count < 0 || count > static_cast<std::int32_t>(args.size()))
        std::abort();
    option.valueText();
    option.commandLineText();
    fuzz::MemoryDataStore store;
    store.seed(option.getName(), stored);
    option.load(store);
    option.valueText();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::prepareInput();
    const std::vector<std::string> pieces = fuzz::piecesOf(fuzz::textOf(data, size));
    std::vector<const char*> args = {"-Value"};
    for (const std::string& piece : pieces)
        args.push_back(piece.c_str());
    const std::string& first = pieces.front();

    option::Bool boolean("Value", false, "");
    exercise(boolean, args, first);
    option::Int integer("Value", 7, "", "n");
    exercise(integer, args, first);
    option::String text("Value", "default", "", "text");
    exercise(text, args, first);
    option::Flag flag("Value", "");
    exercise(flag, args, first);
    option::GuidOption guid("Value", Uuid(), "", "guid");
    exercise(guid, args, first);

    // A map group: pieces in pairs of a value name and its text.
    fuzz::MemoryDataStore store;
    auto* group = static_cast<fuzz::MemoryDataStore*>(store.child("Map", true));
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2)
        group->seed(pieces[i], pieces[i + 1]);
    option::Map<option::Int> numbers("Map", "");
    numbers.load(store);
    option::Map<option::String> texts("Map", "");
    texts.load(store);
    return 0;
}

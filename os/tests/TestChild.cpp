// The other process of the os tests:
//   TestChild exit <code>                 ends at once with that exit code
//   TestChild abort                       ends abnormally
//   TestChild wait <stop event> <code>    ends with that code once the stop event is set
//   TestChild race <event> <stop event>   opens, sets and closes the event over and over until
//                                         the stop event is set, so that its closes race with
//                                         another process's opens and the other way round
//   TestChild load <name> open|limited    ends with 0 when the library of that name loads by name
//                                         (open), or does not once the search is limited to the
//                                         system folder (limited); else 6
//   TestChild arguments ...               ends with 0 when its own arguments text is the one
//                                         of ProcessTest's quoted log paths, else 5
// Nothing waits longer than a minute.

#include "os/DynamicLibrary.h"
#include "os/Event.h"
#include "os/Handle.h"
#include "os/Process.h"
#include "os/Wait.h"

#include <chrono>
#include <cstdlib>
#include <string>

namespace {
constexpr std::uint32_t Minute = 60000;
}

int main(int argc, char** argv) {
    using namespace vx::os;
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "exit" && argc == 3)
        return std::atoi(argv[2]);
    if (command == "load" && argc == 4) {
        const bool limited = std::string(argv[3]) == "limited";
        if (limited && !vx::os::limitLibrarySearchToSystemFolder())
            return 7;
        const vx::os::LibraryHandle library = vx::os::loadLibrary(argv[2]);
        const bool loaded = library != nullptr;
        vx::os::freeLibrary(library);
        return loaded != limited ? 0 : 6;
    }
    if (command == "arguments")
        return vx::os::process::ownArguments() ==
                       R"(arguments -mupLogFile "C:\My Logs\s.log" "C:\a -b\log.txt")"
                   ? 0
                   : 5;
    if (command == "abort")
        std::abort();
    if (command == "wait" && argc == 4) {
        Handle stop = createEvent(true, false, argv[2]);
        if (stop == nullptr || waitForSingleObject(stop, Minute) != WaitObject0)
            return 3;
        closeHandle(stop);
        return std::atoi(argv[3]);
    }
    if (command == "race" && argc == 4) {
        Handle stop = createEvent(true, false, argv[3]);
        if (stop == nullptr)
            return 3;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (waitForSingleObject(stop, 0) == WaitTimeout &&
               std::chrono::steady_clock::now() < deadline) {
            Handle event = createEvent(false, false, argv[2]);
            if (event == nullptr || !setEvent(event))
                return 4;
            closeHandle(event);
        }
        closeHandle(stop);
        return 0;
    }
    return 2;
}

// The other process of the cross-process flag tests: "raise NAME" raises the named flag, "wait
// NAME" waits up to 20 s for it. Exit code 0 on success.

#include "core/sys/threads/NamedAutoLoweringFlag.h"

#include <string>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const std::string mode = argv[1];
    // Opening the event does not lower it: the test process may have raised it already.
    vx::sys::NamedAutoLoweringFlag flag(argv[2], true);
    if (mode == "raise") {
        flag.raise();
        return 0;
    }
    if (mode == "wait")
        return flag.wait(20000000) ? 0 : 1;
    return 2;
}
